// Work done in a child process, so that input that runs forever or eats
// memory costs a child that is killed, not the host: memory shared with the
// child for its result, the wait that enforces a time limit, and the child's
// own limits. The document renderers and the HEIF decoder use it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace codecs {

enum class ChildEnd { exitedZero, failed, timedOut };

// Waits for `pid` until `limit` has passed since the call; past that kills
// it (SIGKILL) and reaps it. Either way the child is gone on return.
ChildEnd waitForChild(pid_t pid, std::chrono::milliseconds limit);

// In a child just forked: dies with the thread that forked it (the host
// dying included). False when that thread is already gone. Async-signal-
// safe.
bool dieWithParent(pid_t parent);

// The data segment (heap and private mappings) this process has now, read
// before forking; 0 when it cannot be read.
uint64_t dataSegmentBytes();

// In a child just forked: lets it take at most `more` bytes of data segment
// beyond `base` (what dataSegmentBytes() gave before the fork, not 0), so
// that a decoder that asks for gigabytes fails instead. Async-signal-safe.
bool limitChildData(uint64_t base, uint64_t more);

// Anonymous memory shared with a child, unmapped when the object goes.
class SharedMemory {
 public:
  explicit SharedMemory(size_t bytes);
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  // Null when the memory could not be had.
  unsigned char* data() const { return data_; }

 private:
  size_t bytes_;
  unsigned char* data_;
};

}  // namespace codecs
