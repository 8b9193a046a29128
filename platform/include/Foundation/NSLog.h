// The system log: NSLog writes a line in Apple's form
//   2026-12-23 12:38:45.123 process[pid:tid] message
// to standard error, and keeps the message text in an in-process sink that
// tests can read.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

class NSString;

// printf-style format with %@ (an object's description; "(null)" for nil).
void NSLog(NSString* format, ...);
void NSLogv(NSString* format, va_list args);

namespace platform {

// Formats like NSLog without logging; the formatting engine behind NSLog and
// +[NSString stringWithFormat:].
std::string FormatWithObjects(const char* format, va_list args);

// The messages logged since the last call (without the line prefix and the
// final newline), oldest first; the sink is emptied.
std::vector<std::string> TakeLoggedMessages();
// Turns the copy to standard error off or on (tests that expect log lines
// keep their output quiet). On by default.
void SetLogToStandardError(bool on);

}  // namespace platform
