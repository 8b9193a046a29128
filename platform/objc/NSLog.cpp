// NSLog and the printf-style formatter with %@.
#include <Foundation/NSLog.h>

#include <Foundation/NSString.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

std::mutex gLogMutex;
std::vector<std::string>* gLogged = nullptr;  // guarded by gLogMutex; never freed
// Atomic, so SetLogToStandardError can change it without taking gLogMutex.
std::atomic<bool> gToStderr{true};

// Appends one conversion of `conversion` (such as "%-5.2f", "%lld") using the next argument.
void FormatOne(std::string& out, const std::string& conversion, char conv, const char* lengthMod,
               va_list& args) {
  char small[128];
  // The value is read from the argument list once and passed in here, so formatting it a second
  // time for a long result takes no further argument.
  auto emit = [&](auto value) {
    int n = std::snprintf(small, sizeof small, conversion.c_str(), value);
    if (n < 0) return;
    // The count leaves out the terminator: 127 characters still fit in small, while 128 need a
    // string of 129 bytes.
    if (static_cast<size_t>(n) < sizeof small) {
      out.append(small, n);
    } else {
      std::string big(n + 1, '\0');
      std::snprintf(big.data(), big.size(), conversion.c_str(), value);
      out.append(big.data(), n);
    }
  };
  const std::string_view len(lengthMod);
  switch (conv) {
    case 'd':
    case 'i':
      // The type read must match what the caller passed, or the arguments after it are misread. h
      // and hh need no case of their own, because variadic calls promote short and char to int.
      if (len == "ll" || len == "q")
        emit(va_arg(args, long long));
      else if (len == "l")
        emit(va_arg(args, long));
      else if (len == "z" || len == "t" || len == "j")
        emit(va_arg(args, long));
      else
        emit(va_arg(args, int));
      break;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      if (len == "ll" || len == "q")
        emit(va_arg(args, unsigned long long));
      else if (len == "l" || len == "z" || len == "t" || len == "j")
        emit(va_arg(args, unsigned long));
      else
        emit(va_arg(args, unsigned int));
      break;
    case 'c':
      emit(va_arg(args, int));
      break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      if (len == "L")
        emit(va_arg(args, long double));
      else
        emit(va_arg(args, double));
      break;
    case 's': {
      const char* s = va_arg(args, const char*);
      emit(s ? s : "(null)");
      break;
    }
    case 'p':
      emit(va_arg(args, void*));
      break;
    default:
      break;
  }
}

}  // namespace

namespace platform {

std::string FormatWithObjects(const char* format, va_list argsIn) {
  std::string out;
  if (!format) return out;
  va_list args;
  // Works on a copy so that the caller's list stays where it was. FormatOne takes the copy by
  // reference, and each conversion moves it on to the next argument.
  va_copy(args, argsIn);
  for (const char* p = format; *p;) {
    if (*p != '%') {
      const char* next = std::strchr(p, '%');
      size_t n = next ? static_cast<size_t>(next - p) : std::strlen(p);
      out.append(p, n);
      p += n;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out.push_back('%');
      ++p;
      continue;
    }
    if (*p == '@') {
      NSObject* obj = va_arg(args, NSObject*);
      NSString* d = obj ? obj->description() : nullptr;
      out += d ? d->UTF8String() : "(null)";
      ++p;
      continue;
    }
    // strchr also finds the terminating zero, so the test of *p keeps the scan from running past
    // the end of the format.
    while (*p && std::strchr("-+ #0'", *p))
      ++p;
    while (*p >= '0' && *p <= '9')
      ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9')
        ++p;
    }
    char lengthMod[3] = {0, 0, 0};
    if (*p == 'h' || *p == 'l' || *p == 'q' || *p == 'L' || *p == 'z' || *p == 't' || *p == 'j') {
      lengthMod[0] = *p++;
      // A second letter counts only when it repeats the first: "lld" gives "ll". The third element
      // stays zero and ends the string.
      if ((*p == 'h' || *p == 'l') && *p == lengthMod[0]) lengthMod[1] = *p++;
    }
    // A format that ends inside a conversion loses that piece: "100%" gives "100".
    if (!*p) break;
    const char conv = *p++;
    // The argument is read at the width the length modifier gives and passed
    // with that type, so the conversion goes to snprintf unchanged ("q" is BSD's "ll").
    std::string conversion(start, p - start);
    // The modifier is the last character but one, so "%-8qd" becomes "%-8lld". lengthMod keeps the
    // "q", which FormatOne reads as long long.
    if (lengthMod[0] == 'q') conversion.replace(conversion.size() - 2, 1, "ll");
    FormatOne(out, conversion, conv, lengthMod, args);
  }
  va_end(args);
  return out;
}

std::vector<std::string> TakeLoggedMessages() {
  std::lock_guard lock(gLogMutex);
  std::vector<std::string> out;
  // The swap hands over the messages and leaves the log empty, so each message is returned once.
  // gLogged is null until something is logged.
  if (gLogged) out.swap(*gLogged);
  return out;
}

void SetLogToStandardError(bool on) {
  gToStderr = on;
}

}  // namespace platform

void NSLogv(NSString* format, va_list args) {
  // Formatted before gLogMutex is taken: %@ calls description(), which may itself log, and the
  // mutex cannot be locked twice by one thread.
  std::string message = platform::FormatWithObjects(format ? format->UTF8String() : "", args);
  while (!message.empty() && message.back() == '\n')
    message.pop_back();

  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  char prefix[160];
  // Nanoseconds become three digits of milliseconds: 45300000 gives ".045".
  std::snprintf(prefix, sizeof prefix, "%s.%03ld %s[%d:%ld] ", stamp, ts.tv_nsec / 1000000,
                program_invocation_short_name, static_cast<int>(getpid()),
                static_cast<long>(syscall(SYS_gettid)));

  std::lock_guard lock(gLogMutex);
  if (!gLogged) gLogged = new std::vector<std::string>();
  // The message is kept without its prefix, also while output to stderr is off.
  gLogged->push_back(message);
  if (gToStderr) std::fprintf(stderr, "%s%s\n", prefix, message.c_str());
}

void NSLog(NSString* format, ...) {
  va_list args;
  va_start(args, format);
  NSLogv(format, args);
  va_end(args);
}
