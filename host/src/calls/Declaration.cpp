// The declaration parser: a small hand-written scanner over the host
// language's member syntax (name, parameter list with modifiers and
// defaults, result type).
#include <host/Declaration.h>

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace host {

// Turns the text of a member declaration into a Declaration and compares two of them.
// ParseDeclaration runs a throwaway Parser, whose methods move one shared position forward through
// the text and go back only where a guess did not work out. The first failure ends the parse, and
// its message takes the column from that position. The comparison here ignores ASCII case and
// serves both the keywords of the parser and the names and types of SameSignature.
bool SameIdentifier(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::size_t Declaration::listedCount() const {
  return hasAssigns() ? params.size() - 1 : params.size();
}

std::size_t Declaration::requiredCount() const {
  std::size_t required = 0;
  // The last listed parameter without a default decides, so a default in front of it does not
  // lower the count: (a, b = 1, c) requires 3, while (a, b = 1) requires 1.
  for (std::size_t i = 0; i < listedCount(); ++i)
    if (!params[i].defaultValue) required = i + 1;
  return required;
}

// Parameter names and defaults are left out and the spelling of types is kept, so "F(x as Integer,
// y as string = nil)" gives "F(Integer, string)". Two declarations that SameSignature accepts can
// therefore still differ here in case.
std::string Declaration::signature() const {
  std::string s = name + "(";
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i) s += ", ";
    if (params[i].byRef) s += "ByRef ";
    if (params[i].assigns) s += "Assigns ";
    s += params[i].type.spelled();
  }
  s += ")";
  if (result) s += " as " + result->spelled();
  return s;
}

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<Declaration> parse(std::string* error) {
    Declaration d;
    skipSpace();
    if (!identifier(d.name)) return fail("expected the member's name", error);
    skipSpace();
    // The parameter list is optional: "CopyMask as picture" goes straight on to the result type
    // and has no parameters, just like "CopyMask() as picture".
    if (peek() == '(') {
      ++pos_;
      skipSpace();
      if (peek() != ')') {
        for (;;) {
          Parameter p;
          if (!parameter(p, error)) return std::nullopt;
          d.params.push_back(std::move(p));
          skipSpace();
          // A comma commits to another parameter, so "(a as Integer, )" fails in parameter()
          // rather than ending the list.
          if (peek() == ',') {
            ++pos_;
            continue;
          }
          break;
        }
      }
      skipSpace();
      if (peek() != ')') return fail("expected ',' or ')' in the parameter list", error);
      ++pos_;
      skipSpace();
    }
    if (keyword("as")) {
      TypeName t;
      if (!type(t)) return fail("expected the result type after 'as'", error);
      d.result = std::move(t);
      skipSpace();
    }
    // Callers hand over one whole declaration, so leftover text is an error and not ignored.
    if (pos_ != text_.size()) return fail("unexpected text after the declaration", error);
    for (std::size_t i = 0; i + 1 < d.params.size(); ++i)
      if (d.params[i].assigns) {
        // The scan is already at the end of the text, so the position is reset and the message
        // names column 1.
        pos_ = 0;
        return fail("only the last parameter can be Assigns", error);
      }
    return d;
  }

 private:
  // The end of the text reads as a null character, which matches no identifier, digit or
  // punctuation test, so the scanning loops stop there without their own bounds check.
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  void skipSpace() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
      ++pos_;
  }
  static bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
  static bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  bool identifier(std::string& out) {
    if (!identStart(peek())) return false;
    std::size_t start = pos_;
    while (identChar(peek()))
      ++pos_;
    out.assign(text_.substr(start, pos_ - start));
    return true;
  }

  // A keyword followed by a non-identifier character.
  bool keyword(std::string_view word) {
    if (text_.size() - pos_ < word.size()) return false;
    if (!SameIdentifier(text_.substr(pos_, word.size()), word)) return false;
    std::size_t after = pos_ + word.size();
    // The word must end here, otherwise "as" would match the start of "assigns" or of a name such
    // as "asset".
    if (after < text_.size() && identChar(text_[after])) return false;
    lastWord_ = word;
    pos_ = after;
    skipSpace();
    return true;
  }

  // Takes "()" with optional spaces, or nothing at all: on any other text the position returns to
  // where it was, leaving the spaces and the parenthesis to the caller.
  bool emptyParens() {
    std::size_t save = pos_;
    skipSpace();
    if (peek() == '(') {
      ++pos_;
      skipSpace();
      if (peek() == ')') {
        ++pos_;
        return true;
      }
    }
    pos_ = save;
    return false;
  }

  // A type name, possibly dotted (a namespace), possibly an array.
  bool type(TypeName& t) {
    if (!identifier(t.name)) return false;
    // A dot is taken only when an identifier can follow, so the identifier() call below cannot
    // fail.
    while (peek() == '.' && pos_ + 1 < text_.size() && identStart(text_[pos_ + 1])) {
      ++pos_;
      std::string part;
      identifier(part);
      t.name += "." + part;
    }
    t.isArray = emptyParens();
    return true;
  }

  bool parameter(Parameter& p, std::string* error) {
    skipSpace();
    // Modifiers may come in any order and number. ByVal and Optional are accepted but leave no
    // trace in the Parameter; only a written default makes an argument optional.
    for (;;) {
      if (keyword("byref")) {
        p.byRef = true;
      } else if (keyword("byval") || keyword("optional")) {
      } else if (keyword("assigns")) {
        p.assigns = true;
      } else {
        break;
      }
    }
    if (!identifier(p.name)) return failed("expected a parameter name", error);
    bool arrayName = emptyParens();
    skipSpace();
    if (!keyword("as")) return failed("expected 'as' after the parameter '" + p.name + "'", error);
    if (!type(p.type)) return failed("expected the type of the parameter '" + p.name + "'", error);
    // The array mark may stand on the name or on the type: "items() as string" and "items as
    // string()" give the same parameter.
    if (arrayName) p.type.isArray = true;
    skipSpace();
    if (peek() == '=') {
      ++pos_;
      skipSpace();
      DefaultValue v;
      if (!defaultValue(v))
        return failed("expected a default value for the parameter '" + p.name + "'", error);
      p.defaultValue = std::move(v);
    }
    return true;
  }

  bool defaultValue(DefaultValue& v) {
    if (keyword("nil")) {
      v.kind = DefaultValue::Kind::Nil;
      return true;
    }
    // keyword() leaves the word it matched in lastWord_, which tells the two apart below.
    if (keyword("true") || keyword("false")) {
      v.kind = DefaultValue::Kind::Boolean;
      v.boolean = SameIdentifier(lastWord_, "true");
      return true;
    }
    if (peek() == '"') {
      ++pos_;
      v.kind = DefaultValue::Kind::String;
      while (pos_ < text_.size()) {
        char c = text_[pos_++];
        if (c == '"') {
          if (peek() == '"') {  // "" stands for one quote
            v.string += '"';
            ++pos_;
            continue;
          }
          return true;
        }
        v.string += c;
      }
      return false;  // unterminated
    }
    bool negative = false;
    if (peek() == '-' || peek() == '+') {
      negative = peek() == '-';
      ++pos_;
      skipSpace();
    }
    // Hexadecimal is written &h: "&hFF" gives 255 and "-&h10" gives -16. At least one digit must
    // follow the prefix.
    if (peek() == '&' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == 'h' || text_[pos_ + 1] == 'H')) {
      pos_ += 2;
      std::size_t start = pos_;
      while (std::isxdigit(static_cast<unsigned char>(peek())))
        ++pos_;
      if (pos_ == start) return false;
      std::uint64_t u = 0;
      std::from_chars(text_.data() + start, text_.data() + pos_, u, 16);
      v.kind = DefaultValue::Kind::Integer;
      v.integer = negative ? -static_cast<std::int64_t>(u) : static_cast<std::int64_t>(u);
      return true;
    }
    std::size_t start = pos_;
    bool real = false;
    while (std::isdigit(static_cast<unsigned char>(peek())))
      ++pos_;
    if (peek() == '.') {
      real = true;
      ++pos_;
      while (std::isdigit(static_cast<unsigned char>(peek())))
        ++pos_;
    }
    // An exponent counts only if it has digits. For "5e" the position goes back to the "e" and the
    // number stays the Integer 5, leaving the "e" for the caller to reject; "1e3" becomes the Real
    // 1000.
    if (pos_ > start && (peek() == 'e' || peek() == 'E')) {
      std::size_t save = pos_++;
      if (peek() == '-' || peek() == '+') ++pos_;
      if (std::isdigit(static_cast<unsigned char>(peek()))) {
        real = true;
        while (std::isdigit(static_cast<unsigned char>(peek())))
          ++pos_;
      } else {
        pos_ = save;
      }
    }
    // Needs at least one digit: "5." and ".5" pass as Real, a lone "." or a bare sign does not.
    if (pos_ == start || (pos_ == start + 1 && text_[start] == '.')) return false;
    std::string number(text_.substr(start, pos_ - start));
    if (real) {
      v.kind = DefaultValue::Kind::Real;
      v.real = std::strtod(number.c_str(), nullptr) * (negative ? -1 : 1);
    } else {
      v.kind = DefaultValue::Kind::Integer;
      std::int64_t i = 0;
      auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), i);
      if (ec != std::errc()) return false;
      v.integer = negative ? -i : i;
    }
    return true;
  }

  bool failed(const std::string& what, std::string* error) {
    fail(what, error);
    return false;
  }
  std::optional<Declaration> fail(const std::string& what, std::string* error) {
    // Columns count from 1 while pos_ counts from 0. The caller may pass null when it needs no
    // message.
    if (error)
      *error = what + " at column " + std::to_string(pos_ + 1) + " of \"" + std::string(text_) + "\"";
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string_view lastWord_;  // the keyword matched last
};

bool SameType(const TypeName& a, const TypeName& b) {
  return a.isArray == b.isArray && SameIdentifier(a.name, b.name);
}

}  // namespace

std::optional<Declaration> ParseDeclaration(std::string_view text, std::string* error) {
  return Parser(text).parse(error);
}

// Defaults are not compared either: "F(x as Integer)" and "f(y As integer = 3)" name the same
// member. The sizes are checked first, so the loop can index both lists.
bool SameSignature(const Declaration& a, const Declaration& b) {
  if (!SameIdentifier(a.name, b.name) || a.params.size() != b.params.size()) return false;
  if (a.result.has_value() != b.result.has_value()) return false;
  if (a.result && !SameType(*a.result, *b.result)) return false;
  for (std::size_t i = 0; i < a.params.size(); ++i) {
    const Parameter& p = a.params[i];
    const Parameter& q = b.params[i];
    if (p.byRef != q.byRef || p.assigns != q.assigns || !SameType(p.type, q.type)) return false;
  }
  return true;
}

}  // namespace host
