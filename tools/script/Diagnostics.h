// What a script is told when something goes wrong: the place in the source
// (file, line, column), errors of the script itself (syntax, types, unknown
// names) and near matches for a misspelt name.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace script {

struct Pos {
  int line = 0;
  int column = 0;
};

// One script's text, kept so that a message can show the line it is about.
class Source {
 public:
  Source(std::string path, std::string text);
  const std::string& path() const { return path_; }
  const std::string& text() const { return text_; }
  // The line's text without its end of line; empty outside the source.
  std::string_view line(int number) const;
  // "path:line:column: message", the line, and a caret under the column.
  std::string describe(Pos pos, std::string_view message) const;

 private:
  std::string path_;
  std::string text_;
  std::vector<std::size_t> lineStarts_;
};

// A fault in the script (not a host exception): it stops the script.
class ScriptError : public std::runtime_error {
 public:
  ScriptError(Pos pos, const std::string& message) : std::runtime_error(message), pos_(pos) {}
  Pos pos() const { return pos_; }
  // The calls of Subs and Functions the error came through, innermost first.
  const std::vector<Pos>& callers() const { return callers_; }
  void addCaller(Pos pos) { callers_.push_back(pos); }

 private:
  Pos pos_;
  std::vector<Pos> callers_;
};

// "\n  called from path:line" for each caller, innermost first; a run of
// calls from one line is one entry ("... (12 times)").
std::string CalledFrom(const Source& source, const std::vector<Pos>& callers);

// The candidates closest to `name` (ignoring case), best first; none when
// nothing is close.
std::vector<std::string> NearMatches(std::string_view name, const std::vector<std::string>& candidates);
// " (did you mean a, b?)" or nothing.
std::string DidYouMean(std::string_view name, const std::vector<std::string>& candidates);

std::string Lowercase(std::string_view s);

}  // namespace script
