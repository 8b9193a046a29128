/*
 * Builds the expression tree by recursive descent: each method parses one level of operators and
 * calls the next tighter level for its operands. Control runs from expression down through Or,
 * And, Not, comparison, &, addition, multiplication and sign to postfix and primary, and comes
 * back to expression inside parentheses and arguments. The levels share only the token cursor of
 * the base class, and each takes exactly the tokens it understands and leaves the rest to its
 * caller. The interpreter relies on the order of operands set here.
 */
#include "ExpressionParser.h"

namespace script {

ExprPtr ExpressionParser::node(ExprKind kind, Pos pos, std::string text) {
  auto e = std::make_unique<Expr>();
  e->kind = kind;
  e->pos = pos;
  e->text = std::move(text);
  return e;
}

// The left side is operand 0 and the right side operand 1. The evaluator runs them in that order
// and reports an error in one of them at its own position.
ExprPtr ExpressionParser::binary(Pos pos, std::string op, ExprPtr left, ExprPtr right) {
  ExprPtr e = node(ExprKind::Binary, pos, std::move(op));
  e->operands.push_back(std::move(left));
  e->operands.push_back(std::move(right));
  return e;
}

ExprPtr ExpressionParser::expression() {
  // A Depth is held wherever the parser can call itself again: here, and for repeated Not and
  // repeated signs, which recurse without passing through expression.
  Depth depth(*this);
  return orExpression();
}

// Or and Xor share one level and group from the left: a Or b Xor c is (a Or b) Xor c.
ExprPtr ExpressionParser::orExpression() {
  ExprPtr left = andExpression();
  while (isWord("or") || isWord("xor")) {
    const Token& op = next();
    // Operator words are stored in lower case because the evaluator compares them as "or" and
    // "xor", however the script spells them.
    left = binary(op.pos, Lowercase(op.text), std::move(left), andExpression());
  }
  return left;
}

ExprPtr ExpressionParser::andExpression() {
  ExprPtr left = notExpression();
  while (isWord("and")) {
    const Token& op = next();
    left = binary(op.pos, "and", std::move(left), notExpression());
  }
  return left;
}

// Not binds looser than the comparisons, so Not a = b means Not (a = b). It calls itself for its
// operand, which makes Not Not a legal.
ExprPtr ExpressionParser::notExpression() {
  if (isWord("not")) {
    Depth depth(*this);
    const Pos pos = next().pos;
    ExprPtr e = node(ExprKind::Unary, pos, "not");
    e->operands.push_back(notExpression());
    return e;
  }
  return comparison();
}

// Comparisons chain from the left: a = b = c compares the result of a = b with c. The loop ends at
// the first token that is none of these operators.
ExprPtr ExpressionParser::comparison() {
  ExprPtr left = concatenation();
  for (;;) {
    static const char* const kOps[] = {"=", "<>", "<", ">", "<=", ">="};
    bool matched = false;
    for (const char* op : kOps)
      if (isSymbol(op)) {
        const Pos pos = next().pos;
        left = binary(pos, op, std::move(left), concatenation());
        matched = true;
        break;
      }
    if (matched) continue;
    if (isWord("is")) {
      const Pos pos = next().pos;
      left = binary(pos, "is", std::move(left), concatenation());
    } else if (isWord("isa")) {
      const Pos pos = next().pos;
      // The right side of IsA is a type and not an expression, so its name goes into the node's
      // text and the value tested is the only operand.
      ExprPtr e = node(ExprKind::IsA, pos, type().name);
      e->operands.push_back(std::move(left));
      left = std::move(e);
    } else {
      return left;
    }
  }
}

// & binds looser than + and -, so "n" & 1 + 2 joins "n" with 3.
ExprPtr ExpressionParser::concatenation() {
  ExprPtr left = additive();
  while (isSymbol("&")) {
    const Pos pos = next().pos;
    left = binary(pos, "&", std::move(left), additive());
  }
  return left;
}

// Looping instead of recursing on the right keeps subtraction correct: 10 - 4 - 3 is (10 - 4) - 3,
// which is 3.
ExprPtr ExpressionParser::additive() {
  ExprPtr left = multiplicative();
  while (isSymbol("+") || isSymbol("-")) {
    const Token& op = next();
    left = binary(op.pos, op.text, std::move(left), multiplicative());
  }
  return left;
}

ExprPtr ExpressionParser::multiplicative() {
  ExprPtr left = unary();
  while (isSymbol("*") || isSymbol("/") || isSymbol("\\") || isWord("mod")) {
    const Token& op = next();
    left = binary(op.pos, Lowercase(op.text), std::move(left), unary());
  }
  return left;
}

// A sign takes the whole postfix value after it, so -a.b(1) negates the result of the call, and -a
// * b is (-a) * b.
ExprPtr ExpressionParser::unary() {
  if (isSymbol("-") || isSymbol("+")) {
    Depth depth(*this);
    const Token& op = next();
    ExprPtr e = node(ExprKind::Unary, op.pos, op.text);
    e->operands.push_back(unary());
    return e;
  }
  return postfix();
}

ExprPtr ExpressionParser::postfix() {
  ExprPtr e = primary();
  for (;;) {
    if (isSymbol(".")) {
      next();
      // Reserved words are not refused here, unlike in primary: after a dot a word can only be a
      // member's name.
      if (!at(TokenKind::Identifier)) fail("expected a member name after \".\", found " + found());
      const Token& member = next();
      ExprPtr m = node(ExprKind::Member, member.pos, member.text);
      m->operands.push_back(std::move(e));
      e = std::move(m);
    } else if (isSymbol("(")) {
      const Pos pos = next().pos;
      // The callee is operand 0 and the arguments follow from 1. The call takes the callee's
      // position, so errors point at the name; the position of the "(" serves only the message for
      // one left open.
      ExprPtr call = node(ExprKind::Call, e->pos);
      call->operands.push_back(std::move(e));
      if (!acceptSymbol(")")) {
        do {
          call->operands.push_back(expression());
        } while (acceptSymbol(","));
        if (!acceptSymbol(")")) {
          // At the end of the line the open parenthesis is more useful to show than the place
          // where the tokens ran out.
          if (at(TokenKind::EndOfLine)) throw ScriptError(pos, "this \"(\" is never closed");
          fail("expected \",\" or \")\" in the arguments, found " + found());
        }
      }
      e = std::move(call);
    } else {
      return e;
    }
  }
}

// Unlike a Call, the operands are the arguments alone, starting at 0. The parentheses are read
// here so that postfix does not take them for a call on the new object.
ExprPtr ExpressionParser::newExpression(Pos pos, std::string className) {
  ExprPtr e = node(ExprKind::New, pos, std::move(className));
  if (acceptSymbol("(")) {
    if (!acceptSymbol(")")) {
      do {
        e->operands.push_back(expression());
      } while (acceptSymbol(","));
      expectSymbol(")", "after the arguments");
    }
  }
  return e;
}

ExprPtr ExpressionParser::primary() {
  const Token& tok = cur();
  switch (tok.kind) {
    case TokenKind::Integer: {
      next();
      ExprPtr e = node(ExprKind::Integer, tok.pos);
      e->integer = tok.integer;
      return e;
    }
    case TokenKind::Real: {
      next();
      ExprPtr e = node(ExprKind::Real, tok.pos);
      e->real = tok.real;
      return e;
    }
    case TokenKind::String:
      next();
      return node(ExprKind::String, tok.pos, tok.text);
    case TokenKind::Symbol:
      // Parentheses leave no node of their own; the shape of the tree already holds the grouping.
      if (tok.text == "(") {
        next();
        ExprPtr e = expression();
        expectSymbol(")", "to close the \"(\"");
        return e;
      }
      break;
    case TokenKind::Identifier: {
      const std::string w = Lowercase(tok.text);
      if (w == "true" || w == "false") {
        next();
        ExprPtr e = node(ExprKind::Boolean, tok.pos);
        // A Boolean literal is kept as 0 or 1 in the integer field, and eval reads it back from
        // there.
        e->integer = w == "true";
        return e;
      }
      if (w == "nil") {
        next();
        return node(ExprKind::Nil, tok.pos);
      }
      if (w == "new") {
        next();
        std::string className = name("a class name after \"New\"");
        return newExpression(tok.pos, std::move(className));
      }
      // Checked after True, False, Nil and New have been taken, so only words that cannot begin a
      // value are refused.
      if (IsReservedWord(w)) fail("expected a value, found the word \"" + tok.text + "\"");
      next();
      return node(ExprKind::Name, tok.pos, tok.text);
    }
    default:
      break;
  }
  fail("expected a value, found " + found());
}

}  // namespace script
