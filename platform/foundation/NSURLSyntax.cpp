// URI references after RFC 3986: the grammar is checked character class by
// character class, and resolution follows section 5.2 to the letter.
#include "NSURLSyntax.h"

#include <algorithm>
#include <cstdint>

namespace urlsyntax {

namespace {

// Plain ASCII ranges, so the answer doesn't hang on the locale, and bytes of UTF-8 sequences fail
// and must arrive percent-escaped.
bool IsAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsHex(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsUnreserved(char c) {
  return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool IsSubDelim(char c) {
  return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}
// '/' is left out because it separates segments, and '%' because Check handles escapes itself;
// callers that accept '/' add it.
bool IsPathChar(char c) {
  return IsUnreserved(c) || IsSubDelim(c) || c == ':' || c == '@';
}

// True when every character of `text` is allowed: those for which `allowed`
// answers, or a percent escape.
template <class Allowed>
bool Check(std::string_view text, Allowed allowed) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%41" passes, while "%4" at the end is refused.
      if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])) return false;
      i += 2;
    } else if (!allowed(c)) {
      return false;
    }
  }
  return true;
}

bool CheckHost(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    // An IP literal: an IPv6 address or a future form "v1.x".
    if (host.size() < 3 || host.back() != ']') return false;
    // No percent escapes are accepted between the brackets, unlike in a plain host.
    const std::string_view inside = host.substr(1, host.size() - 2);
    return std::all_of(inside.begin(), inside.end(),
                       [](char c) { return IsUnreserved(c) || IsSubDelim(c) || c == ':'; });
  }
  // ':' isn't allowed here, so a second colon outside brackets, as in "a:b:80", is refused.
  return Check(host, [](char c) { return IsUnreserved(c) || IsSubDelim(c); });
}

bool CheckAuthority(std::string_view authority) {
  const Authority parts = SplitAuthority(authority);
  if (parts.hasUserInfo &&
      !Check(parts.userInfo, [](char c) { return IsUnreserved(c) || IsSubDelim(c) || c == ':'; }))
    return false;
  // An empty port passes, so "host:" is valid.
  if (!std::all_of(parts.port.begin(), parts.port.end(), IsDigit)) return false;
  // The host as written, brackets included, is what the grammar checks.
  std::string_view host = authority;
  // Each cut takes one character more than the part itself, for the '@' and then the ':'.
  // "u@[::1]:80" becomes "[::1]:80" and then "[::1]".
  if (parts.hasUserInfo) host = host.substr(parts.userInfo.size() + 1);
  if (parts.hasPort) host = host.substr(0, host.size() - parts.port.size() - 1);
  return CheckHost(host);
}

// Expects a character that IsHex has accepted. Bit 0x20 folds capitals, so 'A' and 'a' both give
// 10.
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

}  // namespace

// Splits without checking anything; CheckAuthority does the checking. "u:p@[::1]:80" gives user
// info "u:p", host "::1" without brackets, and port "80".
Authority SplitAuthority(std::string_view authority) {
  Authority out;
  // Splitting at the last '@' leaves any earlier one in the user info, where CheckAuthority
  // refuses it.
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    out.hasUserInfo = true;
    out.userInfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
  }
  // A port follows the last ':' that is not inside an IP literal.
  const size_t bracket = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  // In "[::1]" the last colon comes before the bracket, so there is no port; in "[::1]:80" it
  // comes after.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    out.hasPort = true;
    out.port = authority.substr(colon + 1);
    authority = authority.substr(0, colon);
  }
  if (authority.size() >= 2 && authority.front() == '[' && authority.back() == ']')
    authority = authority.substr(1, authority.size() - 2);
  out.host = authority;
  return out;
}

// Peels the parts off the text in a fixed order, scheme, fragment, query, authority, and leaves
// the path; the characters are checked only after that. On false, out may be partly filled and
// must not be used.
bool Parse(std::string_view text, Reference& out) {
  out = Reference{};
  if (text.empty()) return false;

  // scheme ":" when the text starts with a letter and reaches ':' through
  // scheme characters only.
  if (IsAlpha(text.front())) {
    size_t i = 1;
    while (i < text.size() &&
           (IsAlpha(text[i]) || IsDigit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
      ++i;
    // If the scan stops at another character, the text stays whole: "a/b:c" has no scheme, and its
    // colon belongs to the path.
    if (i < text.size() && text[i] == ':') {
      out.scheme = text.substr(0, i);
      text = text.substr(i + 1);
    }
  }

  // The fragment goes before the query, because a '?' after '#' belongs to the fragment: "a#b?c"
  // has no query.
  const size_t hash = text.find('#');
  if (hash != std::string_view::npos) {
    out.hasFragment = true;
    out.fragment = text.substr(hash + 1);
    text = text.substr(0, hash);
  }
  // Only the first '?' separates; later ones are part of the query, and queryChar lets them
  // through.
  const size_t question = text.find('?');
  if (question != std::string_view::npos) {
    out.hasQuery = true;
    out.query = text.substr(question + 1);
    text = text.substr(0, question);
  }
  if (text.substr(0, 2) == "//") {
    text = text.substr(2);
    // Query and fragment are already gone, so the authority ends at the next '/' or at the end of
    // the text. The slash stays with the path.
    const size_t slash = text.find('/');
    out.hasAuthority = true;
    out.authority = text.substr(0, slash);
    text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
  }
  out.path = text;

  auto queryChar = [](char c) { return IsPathChar(c) || c == '/' || c == '?'; };
  if (out.hasAuthority && !CheckAuthority(out.authority)) return false;
  if (!Check(out.path, [](char c) { return IsPathChar(c) || c == '/'; })) return false;
  if (out.scheme.empty() && !out.hasAuthority) {
    // A relative path's first segment may not hold ':' (it would read as a scheme).
    const std::string_view first = std::string_view(out.path).substr(0, out.path.find('/'));
    // "1a:b" gets here, since a scheme can't start with a digit, and is refused. "./a:b" passes,
    // because its first segment is ".".
    if (first.find(':') != std::string_view::npos) return false;
  }
  if (out.hasQuery && !Check(out.query, queryChar)) return false;
  if (out.hasFragment && !Check(out.fragment, queryChar)) return false;
  return true;
}

// Moves segments from input to output, and a ".." takes the last one back. For "/a/b/../c" the
// output grows to "/a/b", shrinks to "/a" and ends as "/a/c".
std::string RemoveDotSegments(std::string_view input) {
  std::string output;
  while (!input.empty()) {
    if (input.substr(0, 3) == "../") {
      input.remove_prefix(3);
    } else if (input.substr(0, 2) == "./") {
      input.remove_prefix(2);
    } else if (input.substr(0, 3) == "/./") {
      // Removes two of the three characters, so the slash that starts the next segment remains.
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.substr(0, 4) == "/../" || input == "/..") {
      // "/../x" goes on as "/x", and a final "/.." as "/", so the result still ends in a slash.
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      const size_t slash = output.rfind('/');
      // At the root there is nothing left to take back, so "/../a" gives "/a".
      output.erase(slash == std::string::npos ? 0 : slash);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // Searching from 1 skips the segment's own leading slash. At least one character moves, so
      // the loop comes to an end.
      const size_t next = input.find('/', 1);
      const size_t end = next == std::string_view::npos ? input.size() : next;
      output.append(input.substr(0, end));
      input.remove_prefix(end);
    }
  }
  return output;
}

Reference Resolve(const Reference& base, const Reference& ref) {
  Reference target;
  if (!ref.scheme.empty()) {
    target = ref;
    target.path = RemoveDotSegments(ref.path);
    return target;
  }
  target.scheme = base.scheme;
  // The fragment is taken from the reference in each case; the base's own is never inherited.
  target.hasFragment = ref.hasFragment;
  target.fragment = ref.fragment;
  if (ref.hasAuthority) {
    target.hasAuthority = true;
    target.authority = ref.authority;
    target.path = RemoveDotSegments(ref.path);
    target.hasQuery = ref.hasQuery;
    target.query = ref.query;
    return target;
  }
  target.hasAuthority = base.hasAuthority;
  target.authority = base.authority;
  if (ref.path.empty()) {
    target.path = base.path;
    target.hasQuery = ref.hasQuery || base.hasQuery;
    target.query = ref.hasQuery ? ref.query : base.query;
    return target;
  }
  target.hasQuery = ref.hasQuery;
  target.query = ref.query;
  if (ref.path.front() == '/') {
    target.path = RemoveDotSegments(ref.path);
  } else {
    std::string merged;
    if (base.hasAuthority && base.path.empty()) {
      merged = "/" + ref.path;
    } else {
      // The reference replaces what follows the base's last slash: "d" on "/b/c" gives "/b/d", but
      // on "/b/c/" it gives "/b/c/d".
      const size_t slash = base.path.rfind('/');
      merged = (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + ref.path;
    }
    target.path = RemoveDotSegments(merged);
  }
  return target;
}

std::string Compose(const Reference& ref) {
  std::string out;
  if (!ref.scheme.empty()) out += ref.scheme + ":";
  if (ref.hasAuthority) out += "//" + ref.authority;
  out += ref.path;
  if (ref.hasQuery) out += "?" + ref.query;
  if (ref.hasFragment) out += "#" + ref.fragment;
  return out;
}

// "mailto:x" is opaque, while "file:/a" is not, because its path starts with '/'.
bool IsOpaque(const Reference& ref) {
  return !ref.scheme.empty() && !ref.hasAuthority && (ref.path.empty() || ref.path.front() != '/');
}

// Expects raw bytes: '%' is escaped too, so text that is already escaped would be escaped twice,
// "%20" becoming "%2520". ':' stays as it is, which is why relative paths also need
// ProtectFirstSegment.
std::string EscapePath(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    if (IsPathChar(c) || c == '/') {
      out.push_back(c);
    } else {
      // Unsigned, because char may be signed and a negative value would give a negative index into
      // kHex. The byte 0xE9 becomes "%E9".
      const auto b = static_cast<std::uint8_t>(c);
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
  return out;
}

// Decodes in a single pass, so "%2541" gives "%41" and not "A". A '%' without two hex digits after
// it is copied as it stands.
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Touches the first segment alone: "a:b/c:d" becomes "a%3Ab/c:d". A path that starts with '/' has
// an empty first segment and doesn't change.
void ProtectFirstSegment(std::string& path) {
  // Without a slash, find gives npos, and min turns that into the whole length.
  const size_t end = std::min(path.find('/'), path.size());
  std::string out;
  for (size_t i = 0; i < end; ++i) {
    if (path[i] == ':')
      out += "%3A";
    else
      out.push_back(path[i]);
  }
  path = out + path.substr(end);
}

}  // namespace urlsyntax
