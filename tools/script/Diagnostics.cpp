/*
 * Turns positions in a script into readable messages and finds likely names for a misspelt one.
 * Source records where each line starts when it is built, and line and describe use that table to
 * quote the line at fault. CalledFrom writes the trace from the positions a ScriptError gathers on
 * its way out. DidYouMean words what NearMatches finds by edit distance, and both ignore case
 * through Lowercase.
 */
#include "Diagnostics.h"

#include <algorithm>
#include <cctype>

namespace script {

// The loop reads text_ and not the parameter, which has been moved from by then. "a\nb" gives the
// starts 0 and 2; a text that ends in a newline gets one more, empty line after it.
Source::Source(std::string path, std::string text) : path_(std::move(path)), text_(std::move(text)) {
  lineStarts_.push_back(0);
  for (std::size_t i = 0; i < text_.size(); ++i)
    if (text_[i] == '\n') lineStarts_.push_back(i + 1);
}

// Lines count from 1. The view points into text_, so it must not outlive the Source.
std::string_view Source::line(int number) const {
  if (number < 1 || static_cast<std::size_t>(number) > lineStarts_.size()) return {};
  const std::size_t start = lineStarts_[static_cast<std::size_t>(number) - 1];
  std::size_t end = text_.find('\n', start);
  if (end == std::string::npos) end = text_.size();
  // With Windows line ends the carriage return stays before the newline; it is cut off so that it
  // does not reach the message.
  if (end > start && text_[end - 1] == '\r') --end;
  return std::string_view(text_).substr(start, end - start);
}

std::string Source::describe(Pos pos, std::string_view message) const {
  std::string out = path_ + ":" + std::to_string(pos.line);
  if (pos.column > 0) out += ":" + std::to_string(pos.column);
  out += ": ";
  out += message;
  const std::string_view text = line(pos.line);
  if (text.empty()) return out;
  out += "\n    ";
  out += text;
  // Column 0 means no column is known. Otherwise the padding stops at the end of the text, so the
  // caret stands at most one place past the last character.
  if (pos.column > 0) {
    out += "\n    ";
    // Tabs stay tabs so that the caret lines up under them.
    for (int i = 1; i < pos.column && static_cast<std::size_t>(i - 1) < text.size(); ++i)
      out += text[static_cast<std::size_t>(i - 1)] == '\t' ? '\t' : ' ';
    out += '^';
  }
  return out;
}

std::string CalledFrom(const Source& source, const std::vector<Pos>& callers) {
  // A run of calls from one line (recursion) is one line of the trace.
  std::string out;
  for (std::size_t i = 0; i < callers.size();) {
    std::size_t run = 1;
    while (i + run < callers.size() && callers[i + run].line == callers[i].line)
      ++run;
    out += "\n  called from " + source.path() + ":" + std::to_string(callers[i].line);
    if (run > 1) out += " (" + std::to_string(run) + " times)";
    i += run;
  }
  return out;
}

// Works byte by byte. The cast to unsigned char is needed because std::tolower is undefined for a
// negative char.
std::string Lowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

namespace {

// Edit distance with insertion, deletion and replacement costing 1 each, kept in one row of the
// table. Swapped letters cost 2: "dmi" to "dim".
std::size_t Distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Holds the value up and to the left, which row[j - 1] no longer has once it is overwritten.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<std::string> NearMatches(std::string_view name, const std::vector<std::string>& candidates) {
  const std::string wanted = Lowercase(name);
  // Names of up to 8 letters may differ by 2 edits; from 9 letters on it is a third of the length,
  // so 12 letters allow 4.
  const std::size_t limit = std::max<std::size_t>(2, wanted.size() / 3);
  std::vector<std::pair<std::size_t, std::string>> scored;
  for (const std::string& c : candidates) {
    const std::string lower = Lowercase(c);
    // A match by prefix is capped at the limit and so ranks behind closer spellings. "cou" is 2
    // edits from "Count" and 8 from "CountFields", yet both score 2.
    std::size_t d = Distance(wanted, lower);
    // A name that starts with what was typed is a likely meaning too.
    if (wanted.size() >= 3 && lower.starts_with(wanted)) d = std::min(d, limit);
    // Names that differ only in case are offered once, in the spelling that came first.
    if (d <= limit && std::none_of(scored.begin(), scored.end(),
                                   [&](const auto& s) { return Lowercase(s.second) == lower; }))
      scored.emplace_back(d, c);
  }
  // The sort is stable, so equally close names keep the order of the candidates, and the cut to
  // five below is predictable.
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < scored.size() && i < 5; ++i)
    out.push_back(scored[i].second);
  return out;
}

std::string DidYouMean(std::string_view name, const std::vector<std::string>& candidates) {
  const std::vector<std::string> near = NearMatches(name, candidates);
  if (near.empty()) return {};
  std::string out = " (did you mean ";
  for (std::size_t i = 0; i < near.size(); ++i)
    out += (i ? ", " : "") + near[i];
  return out + "?)";
}

}  // namespace script
