// Reading a script's tokens for the parser: the token at hand and the ones
// after it, the checks that end in a syntax error at the token where they
// fail, and the bound on nesting that keeps the parser off the end of its
// stack.
#pragma once

#include "Ast.h"
#include "Lexer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace script {

// The words a script cannot use as names.
bool IsReservedWord(const std::string& lowercase);

// "end if" -> "End If", for messages.
std::string Capitalised(const std::string& words);

class TokenCursor {
 public:
  explicit TokenCursor(const std::vector<Token>& tokens) : t_(tokens) {}

 protected:
  // Nesting deeper than this is refused rather than risking the runner's stack.
  static constexpr int kMaxDepth = 200;

  const Token& cur() const { return t_[pos_]; }
  bool at(TokenKind k) const { return cur().kind == k; }
  bool isWordAt(std::size_t ahead, const char* word) const {
    const std::size_t i = std::min(pos_ + ahead, t_.size() - 1);
    return t_[i].kind == TokenKind::Identifier && Lowercase(t_[i].text) == word;
  }
  bool isWord(const char* word) const { return isWordAt(0, word); }
  bool isSymbol(const char* s) const { return at(TokenKind::Symbol) && cur().text == s; }
  const Token& next() {
    const Token& tok = t_[pos_];
    if (pos_ + 1 < t_.size()) ++pos_;
    return tok;
  }
  bool acceptWord(const char* word) {
    if (!isWord(word)) return false;
    next();
    return true;
  }
  bool acceptSymbol(const char* s) {
    if (!isSymbol(s)) return false;
    next();
    return true;
  }
  [[noreturn]] void fail(const std::string& message) const { throw ScriptError(cur().pos, message); }
  std::string found() const {
    if (at(TokenKind::EndOfLine)) return "the end of the line";
    if (at(TokenKind::EndOfFile)) return "the end of the script";
    if (at(TokenKind::String)) return "a string";
    return "\"" + cur().text + "\"";
  }
  void expectWord(const char* word, const std::string& where) {
    if (!acceptWord(word)) fail("expected \"" + Capitalised(word) + "\" " + where + ", found " + found());
  }
  void expectSymbol(const char* s, const std::string& where) {
    if (!acceptSymbol(s)) fail(std::string("expected \"") + s + "\" " + where + ", found " + found());
  }
  void endOfStatement() {
    if (at(TokenKind::EndOfLine) || at(TokenKind::EndOfFile)) {
      next();
      return;
    }
    fail("expected the end of the statement, found " + found());
  }
  void skipEndsOfLine() {
    while (at(TokenKind::EndOfLine))
      next();
  }
  std::string name(const std::string& what) {
    if (!at(TokenKind::Identifier)) fail("expected " + what + ", found " + found());
    if (IsReservedWord(Lowercase(cur().text)))
      fail("\"" + cur().text + "\" is a reserved word and cannot be " + what);
    return next().text;
  }
  TypeRef type() {
    TypeRef r;
    r.name = name("a type name");
    // "Global.Foo" and "Namespace.Class": keep the last part.
    while (acceptSymbol("."))
      r.name = name("a type name");
    if (acceptSymbol("(")) {
      expectSymbol(")", "after \"(\" in an array type");
      r.isArray = true;
    }
    return r;
  }

  // Counts one level of nesting while it lives; too deep is a syntax error.
  struct Depth {
    explicit Depth(TokenCursor& p) : p_(p) {
      if (++p_.depth_ > kMaxDepth) p_.fail("the script nests too deeply here");
    }
    ~Depth() { --p_.depth_; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
    TokenCursor& p_;
  };

  const std::vector<Token>& t_;  // ends with an end of line and the end of the file
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace script
