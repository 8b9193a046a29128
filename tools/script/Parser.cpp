/*
 * Turns the token list into a Program by recursive descent, with expressions left to the base
 * class. The top level sorts what it finds into definitions and main statements, and statement()
 * picks a method by the first word of the line. Compound statements read their bodies through
 * block(), which stops in front of the closing words and leaves them for its caller to consume.
 * Nothing here catches a ScriptError, so a thrown one ends the parse.
 */
#include "Parser.h"

#include "ExpressionParser.h"

namespace script {

namespace {

// The statements, blocks and definitions of a script.
class Parser : public ExpressionParser {
 public:
  using ExpressionParser::ExpressionParser;

  // Definitions and main statements may be mixed freely; each list keeps the order of the script.
  // Sub and Function are recognised only here, which is why statement() can refuse them inside a
  // block.
  Program program() {
    Program p;
    for (;;) {
      skipEndsOfLine();
      if (at(TokenKind::EndOfFile)) break;
      if (isWord("sub") || isWord("function")) {
        p.functions.push_back(function());
        continue;
      }
      if (isWord("end") && (isWordAt(1, "sub") || isWordAt(1, "function")))
        fail("\"End " + t_[pos_ + 1].text + "\" without a matching \"" + t_[pos_ + 1].text + "\"");
      p.main.push_back(statement());
    }
    return p;
  }

 private:
  // --- blocks ---
  // True when the line starts with one of the words ("end if" names two).
  bool atTerminator(const std::vector<const char*>& words) const {
    // Only looks and consumes nothing. A two-word terminator needs both words to match, so "end
    // if" does not stop at End Select.
    for (const char* w : words) {
      const std::string s = w;
      const std::size_t space = s.find(' ');
      if (space == std::string::npos) {
        if (isWord(w)) return true;
      } else if (isWord(s.substr(0, space).c_str()) && isWordAt(1, s.substr(space + 1).c_str())) {
        return true;
      }
    }
    return false;
  }

  // Returns with the terminator still unread, so the caller can see which one it was. The last
  // terminator in the list is the one named in the error, so the full closing words belong at the
  // end. That error points at the opener, as the end of the file says little about which block was
  // left open.
  Block block(const std::vector<const char*>& terminators, const std::string& opener, Pos openedAt) {
    Depth depth(*this);
    Block b;
    for (;;) {
      skipEndsOfLine();
      // Tested before statement(), which would reject words such as Else or Next as having no
      // opener.
      if (atTerminator(terminators)) return b;
      if (at(TokenKind::EndOfFile))
        throw ScriptError(openedAt, "\"" + opener + "\" is never closed (expected \"" +
                                        Capitalised(terminators.back()) + "\")");
      b.push_back(statement());
    }
  }
  // Consumes the closing words that block() left behind, along with the end of the line.
  void endWords(const char* second, const std::string& where) {
    expectWord("end", where);
    expectWord(second, where);
    endOfStatement();
  }

  // --- definitions ---
  std::unique_ptr<Function> function() {
    auto f = std::make_unique<Function>();
    // Taken before the first word is consumed, so an unclosed definition is reported where it
    // starts.
    f->pos = cur().pos;
    const bool isFunction = isWord("function");
    next();
    f->name = name("the name of a " + std::string(isFunction ? "Function" : "Sub"));
    // The parentheses may be left out or be empty; in both cases there are no parameters.
    if (acceptSymbol("(")) {
      if (!acceptSymbol(")")) {
        do {
          f->params.push_back(param());
        } while (acceptSymbol(","));
        expectSymbol(")", "after the parameters");
      }
    }
    if (isFunction) {
      expectWord("as", "before the result type of a Function");
      f->result = type();
    }
    endOfStatement();
    // Only the matching closer ends the body. An End Sub inside a Function is therefore read as a
    // statement and reported as unmatched.
    const char* closer = isFunction ? "end function" : "end sub";
    f->body = block({closer}, isFunction ? "Function" : "Sub", f->pos);
    endWords(isFunction ? "function" : "sub", "");
    return f;
  }

  // ByVal is accepted and not recorded, because it is what a parameter is without ByRef.
  Param param() {
    Param p;
    if (acceptWord("byref"))
      p.byRef = true;
    else
      acceptWord("byval");
    p.name = name("a parameter name");
    bool array = false;
    if (acceptSymbol("(")) {
      expectSymbol(")", "in an array parameter");
      array = true;
    }
    expectWord("as", "after the parameter " + p.name);
    p.type = type();
    // An array can be marked after the name or in the type, and either mark is enough.
    p.type.isArray = p.type.isArray || array;
    if (acceptSymbol("=")) p.defaultValue = expression();
    return p;
  }

  // --- statements ---
  std::unique_ptr<Stmt> make(StmtKind kind, Pos pos) {
    auto s = std::make_unique<Stmt>();
    s->kind = kind;
    s->pos = pos;
    return s;
  }

  // Words not listed here fall through to expressionStatement, so names of variables and methods
  // need no entry. The keywords are compared in lower case and matter only as the first word.
  std::unique_ptr<Stmt> statement() {
    Depth depth(*this);
    const Pos pos = cur().pos;
    if (at(TokenKind::Identifier)) {
      const std::string w = Lowercase(cur().text);
      if (w == "dim" || w == "var") return dim();
      // Call is a keyword only when a name follows, so a variable called call can still be
      // assigned to. Looking one token ahead stays within the list because an EndOfFile token
      // comes after the last identifier.
      if (w == "call" && !isWordAt(1, "as") && t_[pos_ + 1].kind == TokenKind::Identifier) {
        next();  // Call f(x): the result is not wanted
        return expressionStatement();
      }
      if (w == "if") return ifStatement();
      if (w == "for") return forStatement();
      if (w == "while") return whileStatement();
      if (w == "do") return doStatement();
      if (w == "select") return selectStatement();
      if (w == "try") return tryStatement();
      if (w == "exit" || w == "continue") {
        next();
        auto s = make(w == "exit" ? StmtKind::Exit : StmtKind::Continue, pos);
        for (const char* k : {"for", "while", "do", "sub", "function"})
          if (acceptWord(k)) s->word = k;
        endOfStatement();
        return s;
      }
      if (w == "raise" || w == "quit" || w == "return") {
        next();
        auto s = make(w == "raise" ? StmtKind::Raise : w == "quit" ? StmtKind::Quit : StmtKind::Return, pos);
        // Else has to be tested too, as it arrives as an identifier and expression() would take it
        // for a name. Return and Quit may go without a value; Raise may not.
        if (!at(TokenKind::EndOfLine) && !at(TokenKind::EndOfFile) && !isWord("else"))
          s->value = expression();
        if (w == "raise" && !s->value) fail("\"Raise\" needs an exception to raise");
        finishSimple();
        return s;
      }
      if (w == "print") {
        next();
        auto s = make(StmtKind::Print, pos);
        if (!at(TokenKind::EndOfLine) && !at(TokenKind::EndOfFile) && !isWord("else")) {
          do {
            s->arguments.push_back(expression());
          } while (acceptSymbol(","));
        }
        finishSimple();
        return s;
      }
      // A block takes its own terminators before it calls statement(), so one of these words
      // arriving here has no opener. An empty opener marks Sub and Function, which are refused for
      // another reason.
      static const std::pair<const char*, const char*> kStray[] = {
          {"next", "For"},         {"wend", "While"}, {"loop", "Do"},     {"else", "If"}, {"elseif", "If"},
          {"case", "Select Case"}, {"catch", "Try"},  {"finally", "Try"}, {"sub", ""},    {"function", ""}};
      for (const auto& [word, opener] : kStray)
        if (w == word) {
          if (!*opener) fail("a " + cur().text + " cannot be defined inside another block");
          fail("\"" + cur().text + "\" without a matching \"" + opener + "\"");
        }
      if (w == "end") {
        next();
        if (at(TokenKind::Identifier))
          fail("\"End " + cur().text + "\" without a matching \"" + cur().text + "\"");
        fail("\"End\" must say what it ends (End If, End Sub, ...)");
      }
    }
    return expressionStatement();
  }

  // A statement that may sit in a one-line If ("If x Then Return 1 Else Return 2").
  void finishSimple() {
    // The Else is left unread for ifStatement to take. Outside a one-line If it is not excused,
    // and endOfStatement deals with it.
    if (oneLine_ > 0 && isWord("else")) return;
    endOfStatement();
  }

  std::unique_ptr<Stmt> expressionStatement() {
    const Pos pos = cur().pos;
    // Reads only a postfix expression, because a full expression would take the "=" as a
    // comparison and a = 1 could not become an assignment.
    ExprPtr target = postfix();
    if (acceptSymbol("=")) {
      // Call is allowed as a target because an indexed one, a(3) = 5, has the same form as a call.
      if (target->kind != ExprKind::Name && target->kind != ExprKind::Member &&
          target->kind != ExprKind::Call)
        throw ScriptError(pos, "this cannot be assigned to");
      auto s = make(StmtKind::Assign, pos);
      s->target = std::move(target);
      s->value = expression();
      finishSimple();
      return s;
    }
    if (target->kind != ExprKind::Name && target->kind != ExprKind::Member && target->kind != ExprKind::Call)
      throw ScriptError(pos, "this expression is not a statement (a call or an assignment)");
    auto s = make(StmtKind::Call, pos);
    // A call without parentheses: "img.recache" or "obj.Method a, b".
    if (!at(TokenKind::EndOfLine) && !at(TokenKind::EndOfFile) && !(oneLine_ > 0 && isWord("else"))) {
      // Builds the same shape as a call with parentheses: the callee is operand 0 and the
      // arguments follow. "obj.Method a, b" becomes a Call with three operands, while
      // "img.recache" stays a plain Member.
      auto call = std::make_unique<Expr>();
      call->kind = ExprKind::Call;
      call->pos = target->pos;
      call->operands.push_back(std::move(target));
      do {
        call->operands.push_back(expression());
      } while (acceptSymbol(","));
      target = std::move(call);
    }
    s->value = std::move(target);
    finishSimple();
    return s;
  }

  std::unique_ptr<Stmt> dim() {
    auto s = make(StmtKind::Dim, cur().pos);
    next();
    do {
      // Names that share one "As Type": Dim a, b As Integer.
      const std::size_t first = s->items.size();
      for (;;) {
        DimItem item;
        item.pos = cur().pos;
        item.name = name("a variable name");
        // Empty parentheses declare an array without a bound; upperBound then stays null.
        if (acceptSymbol("(")) {
          item.type.isArray = true;
          if (!isSymbol(")")) item.upperBound = expression();
          expectSymbol(")", "after the array's bound");
        }
        s->items.push_back(std::move(item));
        if (!isSymbol(",")) break;
        next();
      }
      expectWord("as", "after the variable name");
      const Pos typePos = cur().pos;
      const bool isNew = acceptWord("new");
      TypeRef t;
      ExprPtr init;
      if (isNew) {
        // "As New Class(args)": the parentheses are the constructor's.
        t.name = name("a class name after \"New\"");
        init = newExpression(typePos, t.name);
      } else if (t = type(); acceptSymbol("=")) {
        init = expression();
      }
      // The shared type overwrites the item's own, so its array mark is worked out first and put
      // back. In Dim a(3), b As Integer only a is an array.
      for (std::size_t i = first; i < s->items.size(); ++i) {
        const bool array = s->items[i].type.isArray || t.isArray;
        s->items[i].type = t;
        s->items[i].type.isArray = array;
      }
      if (init) {
        // Counts the names of this group alone. Dim a, b As Integer = 1 is refused; with a single
        // name, that name is the last item, so back() is the right one.
        if (s->items.size() - first != 1)
          throw ScriptError(typePos, "only one variable can be given a value here");
        s->items.back().initial = std::move(init);
      }
    } while (acceptSymbol(","));
    endOfStatement();
    return s;
  }

  // Conditions and blocks run in parallel, and one block more than there are conditions means an
  // Else. An If with one ElseIf and an Else gives two conditions and three blocks.
  std::unique_ptr<Stmt> ifStatement() {
    auto s = make(StmtKind::If, cur().pos);
    next();
    s->conditions.push_back(expression());
    expectWord("then", "after the condition");
    if (!at(TokenKind::EndOfLine) && !at(TokenKind::EndOfFile)) {
      // One line: If cond Then statement [Else statement]
      ++oneLine_;
      // The count set above is a number and not a flag because one-line Ifs can nest.
      Block then;
      then.push_back(statement());
      s->blocks.push_back(std::move(then));
      // In "If a Then If b Then x Else y" the inner call gets here first, so the Else belongs to
      // the nearest If.
      if (acceptWord("else")) {
        Block otherwise;
        otherwise.push_back(statement());
        s->blocks.push_back(std::move(otherwise));
      }
      // No end of line is expected here, as the last inner statement has already consumed it.
      --oneLine_;
      return s;
    }
    const Pos opened = s->pos;
    s->blocks.push_back(block({"elseif", "else", "end if"}, "If", opened));
    for (;;) {
      if (acceptWord("elseif")) {
        s->conditions.push_back(expression());
        expectWord("then", "after the condition");
        endOfStatement();
        s->blocks.push_back(block({"elseif", "else", "end if"}, "If", opened));
      } else if (acceptWord("else")) {
        // Without this, Else If would fail in endOfStatement with a less helpful message.
        if (isWord("if")) fail("write \"ElseIf\" as one word");
        endOfStatement();
        // After Else only End If closes the block, so a second Else or an ElseIf is reported as
        // stray.
        s->blocks.push_back(block({"end if"}, "If", opened));
        endWords("if", "");
        return s;
      } else {
        endWords("if", "");
        return s;
      }
    }
  }

  std::unique_ptr<Stmt> forStatement() {
    const Pos pos = cur().pos;
    next();
    const bool each = acceptWord("each");
    auto s = make(each ? StmtKind::ForEach : StmtKind::For, pos);
    s->variable = name("the loop variable");
    if (acceptWord("as")) {
      s->type = type();
      s->declaresVariable = true;
    }
    // For Each fills just "value", with the thing to loop over. A counting For puts its start
    // there and its end in "to", and "step" stays null when no Step is written.
    if (each) {
      expectWord("in", "after the loop variable");
      s->value = expression();
    } else {
      expectSymbol("=", "after the loop variable");
      s->value = expression();
      expectWord("to", "after the start value");
      s->to = expression();
      if (acceptWord("step")) s->step = expression();
    }
    endOfStatement();
    s->blocks.push_back(block({"next"}, each ? "For Each" : "For", pos));
    closeNext(s->variable);
    return s;
  }
  // The name after Next is optional, but when given it must be the loop's own, ignoring case: For
  // i may end with Next I.
  void closeNext(const std::string& variable) {
    expectWord("next", "");
    if (at(TokenKind::Identifier)) {
      if (Lowercase(cur().text) != Lowercase(variable))
        fail("\"Next " + cur().text + "\" does not close the loop over " + variable);
      next();
    }
    endOfStatement();
  }

  std::unique_ptr<Stmt> whileStatement() {
    auto s = make(StmtKind::While, cur().pos);
    next();
    s->conditions.push_back(expression());
    endOfStatement();
    s->blocks.push_back(block({"wend", "end while"}, "While", s->pos));
    // Either closing form will do; block() has already made sure that one of the two is next.
    if (!acceptWord("wend")) {
      expectWord("end", "");
      expectWord("while", "");
    }
    endOfStatement();
    return s;
  }

  std::unique_ptr<Stmt> doStatement() {
    auto s = make(StmtKind::Do, cur().pos);
    next();
    if (isWord("while") || isWord("until")) {
      // "word" records where the condition stands: "while" or "until" at the top, "loopwhile" or
      // "loopuntil" at the bottom, and empty for a loop without one. The check after Loop uses it
      // to refuse a second condition.
      s->word = Lowercase(next().text);
      s->conditions.push_back(expression());
    }
    endOfStatement();
    s->blocks.push_back(block({"loop"}, "Do", s->pos));
    next();  // Loop
    if (isWord("while") || isWord("until")) {
      if (!s->word.empty()) fail("a Do loop has one condition, at its top or at its bottom");
      s->word = "loop" + Lowercase(next().text);
      s->conditions.push_back(expression());
    }
    endOfStatement();
    return s;
  }

  std::unique_ptr<Stmt> selectStatement() {
    auto s = make(StmtKind::Select, cur().pos);
    next();
    expectWord("case", "after \"Select\"");
    s->value = expression();
    endOfStatement();
    // Blank lines before the first Case are skipped here; later ones are skipped by block().
    skipEndsOfLine();
    while (!isWord("end")) {
      // Can happen only before the first Case, since block() reports the end of the file itself.
      if (at(TokenKind::EndOfFile))
        throw ScriptError(s->pos, "\"Select Case\" is never closed (expected \"End Select\")");
      CaseClause c;
      c.pos = cur().pos;
      expectWord("case", "in a Select Case");
      if (!acceptWord("else")) {
        // Case 1, 3 To 5, Is > 10 gives three tests: low 1; low 3 with high 5; and comparison ">"
        // with low 10. A test with Is takes no To.
        do {
          CaseTest t;
          if (acceptWord("is")) {
            static const char* const kOps[] = {"=", "<>", "<", ">", "<=", ">="};
            for (const char* op : kOps)
              if (isSymbol(op)) t.comparison = op;
            if (t.comparison.empty()) fail("expected a comparison after \"Case Is\", found " + found());
            next();
          }
          t.low = expression();
          if (t.comparison.empty() && acceptWord("to")) t.high = expression();
          c.tests.push_back(std::move(t));
        } while (acceptSymbol(","));
      }
      endOfStatement();
      c.body = block({"case", "end select"}, "Select Case", s->pos);
      // A clause without tests is Case Else. This is read before the move, which takes the tests
      // out of c.
      const bool isElse = c.tests.empty();
      s->cases.push_back(std::move(c));
      if (isElse && !isWord("end")) fail("\"Case Else\" must be the last case");
    }
    endWords("select", "");
    return s;
  }

  std::unique_ptr<Stmt> tryStatement() {
    auto s = make(StmtKind::Try, cur().pos);
    next();
    endOfStatement();
    s->blocks.push_back(block({"catch", "finally", "end try"}, "Try", s->pos));
    while (isWord("catch")) {
      CatchClause c;
      c.pos = cur().pos;
      next();
      // The variable and its type are both optional; without As the class name stays empty.
      if (at(TokenKind::Identifier)) {
        c.variable = name("the exception's variable");
        if (acceptWord("as")) c.className = type().name;
      }
      endOfStatement();
      c.body = block({"catch", "finally", "end try"}, "Try", s->pos);
      s->catches.push_back(std::move(c));
    }
    // Pushed even when there is no Finally, so blocks holds the Try body and then this one in each
    // case. hasFinally tells an absent Finally from an empty one.
    Block finally;
    if (acceptWord("finally")) {
      endOfStatement();
      finally = block({"end try"}, "Try", s->pos);
      s->hasFinally = true;
    }
    s->blocks.push_back(std::move(finally));
    endWords("try", "");
    return s;
  }

  int oneLine_ = 0;  // inside a one-line If, where Else ends a statement
};

}  // namespace

// The tokens must end with EndOfFile, which the loops in program() and block() stop at.
Program Parse(const std::vector<Token>& tokens) {
  return Parser(tokens).program();
}

}  // namespace script
