// Running a script in process, for the interpreter's tests: its standard
// output, its messages and its exit code.
#pragma once

#include <script/Runner.h>

#include <sstream>
#include <string>
#include <vector>

struct ScriptRun {
  int rc = 0;
  std::string out;
  std::string err;
};

inline ScriptRun RunScript(const std::string& text, const std::vector<std::string>& args = {}) {
  const script::Source source("t.xojo_script", text);
  script::RunOptions options;
  options.args = args;
  std::ostringstream out, err;
  ScriptRun r;
  r.rc = script::RunSource(source, options, false, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}
