/*
 * Cuts a script's text into tokens in one pass. run looks at the character at i_ and hands over to
 * the reader for that kind of token, which starts there and leaves i_ just past what it took. Only
 * advance moves i_, which keeps line_ and column_ in step with it. Spaces, comments and continued
 * line ends leave no token, and the list closes with an EndOfLine and an EndOfFile. Text that fits
 * no rule throws a ScriptError at the place where the token began.
 */
#include "Lexer.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace script {

namespace {

bool IsIdentStart(char c) {
  // Bytes from 0x80 up count as letters, so UTF-8 names pass through whole without being decoded.
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool IsIdentChar(char c) {
  return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c));
}

class Lexer {
 public:
  explicit Lexer(const std::string& text) : s_(text) {}

  std::vector<Token> run() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\r') {
        advance();
      } else if (c == '\n') {
        add(TokenKind::EndOfLine, "\n", here());
        advance();
      } else if (c == '\'' || (c == '/' && peek(1) == '/')) {
        // The line end stays unread, so a line with a comment still yields its EndOfLine.
        skipToEndOfLine();
      } else if (c == '_' && ContinuesLine()) {
        // Tried before names, because "_" can also start one.
        skipToEndOfLine();
        if (i_ < s_.size()) advance();  // the end of line is not a token
      } else if (IsIdentStart(c)) {
        identifier();
      } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                 (c == '.' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
        number();
      } else if (c == '&' && StartsRadixNumber()) {
        radixNumber();
      } else if (c == '"') {
        string();
      } else {
        symbol();
      }
    }
    add(TokenKind::EndOfLine, "\n", here());
    add(TokenKind::EndOfFile, "", here());
    return std::move(tokens_);
  }

 private:
  // Past the end it gives '\0', which matches no digit, letter or quote, so callers need no bounds
  // check of their own.
  char peek(std::size_t ahead) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }
  Pos here() const { return {line_, column_}; }
  void advance() {
    if (s_[i_] == '\n') {
      ++line_;
      column_ = 1;
    } else if ((static_cast<unsigned char>(s_[i_]) & 0xC0) != 0x80) {
      ++column_;  // columns count characters, not the bytes of UTF-8
    }
    ++i_;
  }
  void add(TokenKind kind, std::string text, Pos pos) {
    Token t;
    t.kind = kind;
    t.text = std::move(text);
    t.pos = pos;
    tokens_.push_back(std::move(t));
  }
  void skipToEndOfLine() {
    while (i_ < s_.size() && s_[i_] != '\n')
      advance();
  }
  // "_" alone before the end of the line (or a comment) continues the line.
  bool ContinuesLine() const {
    // Directly after a number, as in 12_, the "_" is no continuation and is read as a name.
    if (i_ > 0 && IsIdentChar(s_[i_ - 1])) return false;
    std::size_t j = i_ + 1;
    while (j < s_.size() && (s_[j] == ' ' || s_[j] == '\t' || s_[j] == '\r'))
      ++j;
    return j >= s_.size() || s_[j] == '\n' || s_[j] == '\'' ||
           (s_[j] == '/' && j + 1 < s_.size() && s_[j + 1] == '/');
  }

  void identifier() {
    const Pos pos = here();
    const std::size_t start = i_;
    while (i_ < s_.size() && IsIdentChar(s_[i_]))
      advance();
    std::string word = s_.substr(start, i_ - start);
    // "Rem" starts a comment, as "'" does.
    if (word.size() == 3 && std::tolower(word[0]) == 'r' && std::tolower(word[1]) == 'e' &&
        std::tolower(word[2]) == 'm') {
      // The whole word was read before the test, so Remark stays a name.
      skipToEndOfLine();
      return;
    }
    add(TokenKind::Identifier, std::move(word), pos);
  }

  void number() {
    const Pos pos = here();
    const std::size_t start = i_;
    bool real = false;
    while (std::isdigit(static_cast<unsigned char>(peek(0))))
      advance();
    // The point needs a digit after it: 1.5 is one number, while in 1.x the 1 is an Integer and
    // the point a symbol of its own.
    if (peek(0) == '.' && std::isdigit(static_cast<unsigned char>(peek(1)))) {
      real = true;
      advance();
      while (std::isdigit(static_cast<unsigned char>(peek(0))))
        advance();
    }
    if ((peek(0) == 'e' || peek(0) == 'E') &&
        (std::isdigit(static_cast<unsigned char>(peek(1))) ||
         ((peek(1) == '+' || peek(1) == '-') && std::isdigit(static_cast<unsigned char>(peek(2)))))) {
      real = true;
      // The test above has looked ahead, so these two steps take the "e" and then the sign or
      // first digit. A bare 2e stays the Integer 2 followed by a name.
      advance();
      advance();
      while (std::isdigit(static_cast<unsigned char>(peek(0))))
        advance();
    }
    const std::string text = s_.substr(start, i_ - start);
    Token t;
    t.pos = pos;
    t.text = text;
    if (real) {
      t.kind = TokenKind::Real;
      t.real = std::strtod(text.c_str(), nullptr);
    } else {
      // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
      // look like a failure here.
      errno = 0;
      t.kind = TokenKind::Integer;
      t.integer = std::strtoll(text.c_str(), nullptr, 10);
      if (errno == ERANGE) throw ScriptError(pos, "the number " + text + " is too large for an Integer");
    }
    tokens_.push_back(std::move(t));
  }

  // "&h1F", "&b101", "&o17"; "&" before anything else joins strings.
  bool StartsRadixNumber() const {
    // Only what follows the "&" counts: &b1 is the number 1, while the space in a & b1 keeps it a
    // join.
    const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(peek(1))));
    const char digit = peek(2);
    if (kind == 'h') return std::isxdigit(static_cast<unsigned char>(digit));
    if (kind == 'b') return digit == '0' || digit == '1';
    if (kind == 'o') return digit >= '0' && digit <= '7';
    return false;
  }

  void radixNumber() {
    const Pos pos = here();
    const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(peek(1))));
    const int base = kind == 'h' ? 16 : kind == 'b' ? 2 : 8;
    advance();
    advance();
    const std::size_t start = i_;
    // Hex digits are read whatever the base, so a wrong digit is an error instead of the start of
    // another token: for &b102 the digits are 102, strtoull stops at the 2, and *end is not '\0'.
    while (i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_])))
      advance();
    const std::string digits = s_.substr(start, i_ - start);
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = digits.empty() ? 0 : std::strtoull(digits.c_str(), &end, base);
    if (digits.empty() || *end != '\0' || errno == ERANGE)
      throw ScriptError(pos, "\"&" + std::string(1, kind) + digits + "\" is not a number");
    Token t;
    t.kind = TokenKind::Integer;
    // All 64 bits may be used, so &hFFFFFFFFFFFFFFFF becomes -1.
    t.integer = static_cast<std::int64_t>(v);
    t.text = "&" + std::string(1, kind) + digits;
    t.pos = pos;
    tokens_.push_back(std::move(t));
  }

  void string() {
    const Pos pos = here();
    advance();
    std::string value;
    for (;;) {
      // A string must close on the line it starts on, and the error points at its opening quote.
      if (i_ >= s_.size() || s_[i_] == '\n') throw ScriptError(pos, "this string has no closing quote");
      if (s_[i_] == '"') {
        if (peek(1) == '"') {  // "" is one quote
          value += '"';
          advance();
          advance();
          continue;
        }
        advance();
        break;
      }
      value += s_[i_];
      advance();
    }
    add(TokenKind::String, std::move(value), pos);
  }

  void symbol() {
    const Pos pos = here();
    // Tried before single characters, or "<=" would come out as "<" and "=".
    static const char* const kTwo[] = {"<>", "<=", ">="};
    for (const char* two : kTwo)
      if (s_.compare(i_, 2, two) == 0) {
        advance();
        advance();
        add(TokenKind::Symbol, two, pos);
        return;
      }
    const char c = s_[i_];
    // strchr also finds the closing zero of its list, so '\0' has to be turned away by a test of
    // its own.
    if (c == '\0' || !std::strchr("+-*/\\=<>(),.&:", c)) {
      if (std::isprint(static_cast<unsigned char>(c)))
        throw ScriptError(pos, std::string("unexpected character '") + c + "'");
      throw ScriptError(pos,
                        "unexpected character (code " + std::to_string(static_cast<unsigned char>(c)) + ")");
    }
    advance();
    add(TokenKind::Symbol, std::string(1, c), pos);
  }

  const std::string& s_;
  std::size_t i_ = 0;
  int line_ = 1;
  int column_ = 1;
  std::vector<Token> tokens_;
};

}  // namespace

std::vector<Token> Tokenize(const std::string& text) {
  return Lexer(text).run();
}

}  // namespace script
