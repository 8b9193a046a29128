/*
 * Holds the words a script cannot use as names and capitalises phrases for error messages. The
 * lookup is exact and the set is all lowercase, so TokenCursor::name() lowercases a token before
 * asking.
 */
#include "TokenCursor.h"

#include <cctype>
#include <set>

namespace script {

namespace {

const std::set<std::string>& ReservedWords() {
  static const std::set<std::string> words = {
      "and",  "as",   "byref",  "byval", "case",  "catch",  "continue", "dim",   "do",
      "each", "else", "elseif", "end",   "exit",  "false",  "finally",  "for",   "function",
      "if",   "in",   "is",     "isa",   "loop",  "mod",    "new",      "next",  "nil",
      "not",  "or",   "print",  "quit",  "raise", "return", "select",   "step",  "sub",
      "then", "to",   "true",   "try",   "until", "var",    "wend",     "while", "xor"};
  return words;
}

}  // namespace

bool IsReservedWord(const std::string& lowercase) {
  return ReservedWords().count(lowercase) > 0;
}

std::string Capitalised(const std::string& words) {
  std::string out = words;
  bool start = true;
  for (char& c : out) {
    if (start) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only a space starts a new word, so "elseif" becomes "Elseif".
    start = c == ' ';
  }
  return out;
}

}  // namespace script
