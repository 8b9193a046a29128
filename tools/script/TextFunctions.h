// The host language's text functions on UTF-8 strings: Str, Val, Format and
// the character-counting Len, Left, Mid, Right.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace script {

// Str of a Double as the host gives it: up to seven significant digits, no
// trailing zeros, an exponent only for very large or small values
// ("640", "0.5", "0.3333333", "1.5e+10").
std::string FormatDouble(double d);

// Format(number, pattern) with the pattern's "#" (optional digit), "0" (digit),
// "." (decimal point), "," (thousands), "%" (per cent), "+"/"-" (where the sign
// goes) and "\c" (the character c); anything else is copied.
std::string FormatNumber(double value, std::string_view pattern);

// Val: the number at the start of the text ("&h", "&b", "&o" prefixes too); 0 when there is none.
double ParseVal(std::string_view text);

// Counts and cuts in characters (code points), not bytes.
std::size_t CharacterCount(std::string_view s);
// `count` characters from the 0-based character `start` (clipped).
std::string Characters(std::string_view s, std::size_t start, std::size_t count);

}  // namespace script
