// Work done in a child process, so that input that runs forever or eats
// memory costs a child that is killed, not the host: starting a program
// with limits, memory shared with the child for its result, the wait that
// enforces a time limit, and the child's own limits. The document renderers
// and the HEIF decoder use it.
#pragma once

#include <sys/types.h>

#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace codecs {

// How a child ended; notStarted only from runHelper, when the helper
// program is missing or could not be started.
enum class ChildEnd { exitedZero, failed, timedOut, notStarted };

// Waits for `pid` until `limit` has passed since the call; past that kills
// it (SIGKILL) and reaps it. Either way the child is gone on return.
ChildEnd waitForChild(pid_t pid, std::chrono::milliseconds limit);

// In a child just forked: dies with the thread that forked it (the host
// dying included). False when that thread is already gone. Async-signal-
// safe.
bool dieWithParent(pid_t parent);

// The data segment (heap and private mappings) this process has now; 0
// when it cannot be read.
uint64_t dataSegmentBytes();

// Lets this process take at most `more` bytes of data segment beyond `base`
// (what dataSegmentBytes() gave, not 0), so that a decoder that asks for
// gigabytes fails instead. A helper program sets it on itself as it starts,
// after its runtime (a sanitizer's shadow memory included) has taken what
// it takes.
bool limitChildData(uint64_t base, uint64_t more);

// What a started program may take; 0 leaves a limit unset.
struct ProgramLimits {
  uint64_t addressSpace = 0;
  uint64_t cpuSeconds = 0;
  uint64_t fileSize = 0;
};

// Starts the program at the absolute `path` with its standard input and
// output on /dev/null (standard error too unless `keepErrors`), the
// descriptors of `pass` as 3, 4, ... and no other of ours, no core file,
// `limits` set, and killed when the thread that started it ends (the host
// dying included). Only async-signal-safe calls run between fork and exec,
// so a program started from a process of many threads never meets a lock
// one of them held. -1 on failure.
pid_t startProgram(const char* path, char* const argv[], char* const envp[], std::span<const int> pass,
                   const ProgramLimits& limits, bool keepErrors = false);

// A number as an argument of a started program, exactly (doubles too), and
// read back there; false for text that is not wholly such a number.
template <class T>
std::string programArgument(T value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}
template <class T>
bool readProgramArgument(const char* text, T& out) {
  const char* end = text;
  while (*end)
    ++end;
  const auto [at, error] = std::from_chars(text, end, out);
  return error == std::errc() && at == end;
}

// The absolute path of a helper program built and installed with the
// platform library: beside it, or in ../lib from a program that links the
// platform's parts itself. Found from where our own code was loaded, never
// from the environment. Empty when it is missing.
const std::string& helperProgram();

class SharedMemory;

// Runs the helper program (helperProgram()) on a job of kind `kind` ("pdf",
// "heif") with `arguments`: `file` goes to it in a memory file as
// descriptor 3, `result` as descriptor 4, its standard error is ours, and
// it is waited for up to `limit` (waitForChild).
ChildEnd runHelper(const char* kind, const std::vector<std::string>& arguments, std::string_view file,
                   const SharedMemory& result, std::chrono::milliseconds limit);

// Memory shared with a child: inherited by a forked child, or passed to a
// started program as a descriptor of a memory file. Unmapped and closed
// when the object goes.
class SharedMemory {
 public:
  explicit SharedMemory(size_t bytes);
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  // Null when the memory could not be had.
  unsigned char* data() const { return data_; }
  size_t size() const { return bytes_; }
  // The memory file (close-on-exec), for startProgram's `pass`.
  int fd() const { return fd_; }

 private:
  size_t bytes_;
  int fd_ = -1;
  unsigned char* data_ = nullptr;
};

}  // namespace codecs
