/*
 * Converts between numbers and text and cuts UTF-8 strings by character. The functions keep no
 * state. FormatNumber splits its pattern into a prefix, one run of placeholders and a suffix,
 * formats the digits separately, and has Literal expand both ends with the sign already decided.
 */
#include "TextFunctions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace script {

std::string FormatDouble(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "INF" : "-INF";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7g", d);
  std::string s = buf;
  // "1e+09" -> "1e+9": the host writes the exponent without padding.
  const std::size_t e = s.find('e');
  if (e != std::string::npos) {
    // Skips the "e" and the sign. The loop keeps at least one digit of the exponent.
    std::size_t digits = e + 2;
    while (digits + 1 < s.size() && s[digits] == '0')
      s.erase(digits, 1);
  }
  if (s == "-0") s = "0";
  return s;
}

namespace {

bool IsPlaceholder(char c) {
  return c == '#' || c == '0' || c == '.' || c == ',';
}

// The literal text of a prefix or suffix: "\c" is c; '%' stays.
std::string Literal(std::string_view part, char sign, bool& signPlaced) {
  std::string out;
  for (std::size_t i = 0; i < part.size(); ++i) {
    // A backslash at the very end escapes nothing and is copied as it is.
    if (part[i] == '\\' && i + 1 < part.size()) {
      out += part[++i];
    } else if (part[i] == '+' || part[i] == '-') {
      signPlaced = true;
      // "+" shows either sign, "-" only a negative one. Either way the sign counts as placed.
      if (sign == '-' || part[i] == '+') out += sign;
    } else {
      out += part[i];
    }
  }
  return out;
}

}  // namespace

// For example, 1234.5 with "#,##0.00" has at least one whole digit and exactly two decimals: it
// prints as "1234.50" and is then grouped to "1,234.50".
std::string FormatNumber(double value, std::string_view pattern) {
  // The placeholders form one run; what is before and after is copied.
  std::size_t first = pattern.size(), last = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      // Steps over the escaped character, so "\#" does not start or extend the run.
      ++i;
      continue;
    }
    if (IsPlaceholder(pattern[i])) {
      first = std::min(first, i);
      last = i + 1;
    }
  }
  if (first == pattern.size()) return std::string(pattern);
  const std::string_view prefix = pattern.substr(0, first);
  const std::string_view digits = pattern.substr(first, last - first);
  const std::string_view suffix = pattern.substr(last);
  if (pattern.find('%') != std::string_view::npos) value *= 100;

  const std::size_t point = digits.find('.');
  const std::string_view intPart = digits.substr(0, point);
  const std::string_view fracPart =
      point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
  std::size_t minInt = 0, minFrac = 0, maxFrac = 0;
  const bool grouping = intPart.find(',') != std::string_view::npos;
  for (char c : intPart)
    minInt += c == '0';
  for (char c : fracPart) {
    minFrac += c == '0';
    maxFrac += c == '0' || c == '#';
  }

  char buf[512];
  // Rounds to the most decimals allowed; the loop below trims zeros back to the required ones.
  // With "0.0##", 1.5 goes from "1.500" to "1.5", and 2 from "2.000" to "2.0".
  std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(maxFrac), std::fabs(value));
  std::string number = buf;
  const std::size_t dot = number.find('.');
  std::string whole = number.substr(0, dot);
  std::string fraction = dot == std::string::npos ? std::string() : number.substr(dot + 1);
  while (fraction.size() > minFrac && fraction.back() == '0')
    fraction.pop_back();
  // Without a "0" before the point a lone zero is dropped: 0.5 with "#.00" gives ".50".
  if (whole == "0" && minInt == 0) whole.clear();
  while (whole.size() < minInt)
    whole.insert(whole.begin(), '0');
  // Works from the right, so a comma put in does not shift the places still to come. Padding zeros
  // are already there and are grouped too.
  if (grouping)
    for (std::size_t i = whole.size(); i > 3; i -= 3)
      whole.insert(i - 3, ",");

  // Judged on the rounded digits: -0.001 with "0.00" gives "0.00", without a minus.
  const bool negative = value < 0 && (whole.find_first_not_of("0,") != std::string::npos ||
                                      fraction.find_first_not_of('0') != std::string::npos);
  const char sign = negative ? '-' : '+';
  bool signPlaced = false;
  std::string out = Literal(prefix, sign, signPlaced);
  std::string body = whole;
  if (point != std::string_view::npos) body += "." + fraction;
  // Expanded before the default minus is added, because the sign may stand in the suffix: -5 with
  // "0-" is "5-".
  const std::string after = Literal(suffix, sign, signPlaced);
  if (negative && !signPlaced) out = "-" + out;
  return out + body + after;
}

double ParseVal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  const std::string rest(text.substr(i));
  if (rest.size() > 2 && rest[0] == '&') {
    const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(rest[1])));
    const int base = kind == 'h' ? 16 : kind == 'b' ? 2 : kind == 'o' ? 8 : 0;
    // Stops at the first character that is no digit of the base; "&hFF" gives 255.
    if (base) return static_cast<double>(std::strtoull(rest.c_str() + 2, nullptr, base));
  }
  // Only a decimal number: strtod would also read "inf", "nan" and hex.
  std::size_t j = 0;
  if (j < rest.size() && (rest[j] == '+' || rest[j] == '-')) ++j;
  if (j >= rest.size() || !(std::isdigit(static_cast<unsigned char>(rest[j])) || rest[j] == '.')) return 0;
  // Reads as far as the text makes a number, so "12px" gives 12.
  return std::strtod(rest.c_str(), nullptr);
}

std::size_t CharacterCount(std::string_view s) {
  std::size_t n = 0;
  // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx): "é" is C3 A9 and counts
  // once.
  for (char c : s)
    n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string Characters(std::string_view s, std::size_t start, std::size_t count) {
  // There are never more characters than bytes, so this loses nothing and keeps a huge count from
  // wrapping start + count.
  count = std::min(count, s.size());
  // Both begin at the end of the string: a start past the end gives an empty result, and a count
  // past it takes the rest.
  std::size_t index = 0, begin = s.size(), end = s.size();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (index == start) begin = i;
    if (index == start + count) {
      end = i;
      break;
    }
    ++index;
  }
  if (begin >= end) return {};
  return std::string(s.substr(begin, end - begin));
}

}  // namespace script
