// Parses expressions, from Or down to the values with their members,
// calls and indexes, in the host language's order of operators.
#pragma once

#include "TokenCursor.h"

namespace script {

class ExpressionParser : public TokenCursor {
 public:
  using TokenCursor::TokenCursor;

  ExprPtr expression();
  // A value with the members, calls and indexes after it; what a statement
  // that assigns or calls starts with.
  ExprPtr postfix();
  // New Class[(args)], the class name read.
  ExprPtr newExpression(Pos pos, std::string className);

 private:
  ExprPtr node(ExprKind kind, Pos pos, std::string text = {});
  ExprPtr binary(Pos pos, std::string op, ExprPtr left, ExprPtr right);
  ExprPtr orExpression();
  ExprPtr andExpression();
  ExprPtr notExpression();
  ExprPtr comparison();
  ExprPtr concatenation();
  ExprPtr additive();
  ExprPtr multiplicative();
  ExprPtr unary();
  ExprPtr primary();
};

}  // namespace script
