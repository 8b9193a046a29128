// Splits a script into tokens. Keywords come out as identifiers (the parser
// knows them, ignoring case); an end of line is a token of its own, except
// after a line-continuing "_".
#pragma once

#include "Diagnostics.h"

#include <cstdint>
#include <string>
#include <vector>

namespace script {

enum class TokenKind { Identifier, Integer, Real, String, Symbol, EndOfLine, EndOfFile };

struct Token {
  TokenKind kind = TokenKind::EndOfFile;
  std::string text;  // identifiers and symbols as written; a string's value without its quotes
  std::int64_t integer = 0;
  double real = 0;
  Pos pos;
};

// Throws ScriptError at the first character that starts no token.
std::vector<Token> Tokenize(const std::string& text);

}  // namespace script
