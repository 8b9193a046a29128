// Running Ghostscript on a PostScript program: always in its safe mode
// (-dSAFER, so the program can neither read nor write files beyond its
// own output), batch mode, no shell, found in the system's folders
// (/usr/bin, /usr/local/bin, /bin) and never on the caller's PATH. The
// program goes through a private temporary folder, which is removed
// afterwards. The child has limits on address space, CPU time and output
// size, none of our descriptors, and dies with the thread that started it;
// a run that takes longer than the time limit is killed.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace imaging::documents {

enum class GhostscriptResult { ok, notInstalled, failed, timedOut, noOutput, ioError };
const char* toString(GhostscriptResult r);

// `device` and `options` are Ghostscript's -sDEVICE and further -d/-r
// options; the output file's bytes land in `output`.
GhostscriptResult runGhostscript(std::string_view program, const std::string& device,
                                 const std::vector<std::string>& options, std::string& output);

// The time one run may take (20 seconds unless set).
std::chrono::milliseconds ghostscriptTimeLimit();
void setGhostscriptTimeLimit(std::chrono::milliseconds limit);

}  // namespace imaging::documents
