// The decoded-byte limit and the per-thread count of one decode.
#include "support/DecodedBytes.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace support {

namespace {

constexpr uint64_t kCeiling = uint64_t(4) << 30;
constexpr uint64_t kFloor = uint64_t(64) << 20;

std::atomic<uint64_t> gLimit{0};  // 0: the default

struct Count {
  uint64_t used = 0;
  int depth = 0;
  bool holding = false;  // counted among the shared budget's holders
  uint64_t decode = 0;   // which decode is open: unique in the process
};
thread_local Count tCount;
std::atomic<uint64_t> gDecodes{0};

// What the decodes in progress hold together, across threads.
struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t held = 0;
  int holders = 0;
  int waiting = 0;  // holders and newcomers blocked in holdShared
};
Shared& shared() {
  static Shared* s = new Shared;  // never destroyed: threads may decode at exit
  return *s;
}

// Counts `bytes` in the shared total. While they would pass the limit
// beside what others hold, waits for them to finish, but only as long as
// some other holder is still running: when every other one waits too, the
// request goes ahead over the budget, so the waits can never close a
// circle.
void holdShared(uint64_t bytes, bool first) {
  Shared& s = shared();
  std::unique_lock lock(s.mutex);
  const uint64_t limit = decodedByteLimit();
  const auto fits = [&] { return s.held <= limit && bytes <= limit - s.held; };
  // Holders other than this thread that are not waiting (this thread is
  // counted in `waiting` while it waits).
  const auto othersRunning = [&] { return (s.holders - (first ? 0 : 1)) - (s.waiting - 1) > 0; };
  if (!fits()) {
    ++s.waiting;
    s.changed.notify_all();  // a waiter may now see nobody else running
    s.changed.wait(lock, [&] { return fits() || !othersRunning(); });
    --s.waiting;
  }
  if (first) ++s.holders;
  s.held += bytes;
}

// Gives back `bytes`; `leaving` also ends this thread's share.
void releaseShared(uint64_t bytes, bool leaving) {
  Shared& s = shared();
  {
    std::lock_guard lock(s.mutex);
    s.held -= bytes;
    if (leaving) --s.holders;
  }
  s.changed.notify_all();
}

}  // namespace

uint64_t defaultDecodedByteLimit() {
  static const uint64_t value = [] {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    const uint64_t physical = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
    return std::clamp(physical / 4, kFloor, kCeiling);
  }();
  return value;
}

uint64_t decodedByteLimit() {
  const uint64_t set = gLimit.load(std::memory_order_relaxed);
  return set ? set : defaultDecodedByteLimit();
}

void setDecodedByteLimit(uint64_t bytes) {
  gLimit.store(bytes, std::memory_order_relaxed);
}

bool parseByteSize(const char* text, uint64_t& bytes) {
  if (!text || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text, &end, 10);
  if (errno || n == 0) return false;
  unsigned shift = 0;
  switch (*end) {
    case '\0':
      break;
    case 'K':
    case 'k':
      shift = 10;
      break;
    case 'M':
    case 'm':
      shift = 20;
      break;
    case 'G':
    case 'g':
      shift = 30;
      break;
    default:
      return false;
  }
  if (shift && end[1] != '\0') return false;
  if (n > (UINT64_MAX >> shift)) return false;
  bytes = uint64_t(n) << shift;
  return true;
}

DecodeScope::DecodeScope() : outermost_(tCount.depth++ == 0) {
  if (!outermost_) return;
  tCount.used = 0;
  tCount.decode = gDecodes.fetch_add(1, std::memory_order_relaxed) + 1;
}

DecodeScope::~DecodeScope() {
  --tCount.depth;
  if (!outermost_) return;
  if (tCount.holding) releaseShared(tCount.used, true);
  tCount.used = 0;
  tCount.holding = false;
  tCount.decode = 0;
}

uint64_t DecodeScope::used() const {
  return tCount.used;
}

bool fitsDecodedBytes(uint64_t bytes) {
  const uint64_t limit = decodedByteLimit();
  const uint64_t used = tCount.depth ? tCount.used : 0;
  return bytes <= limit && used <= limit - bytes;
}

bool reserveDecodedBytes(uint64_t bytes) {
  if (!fitsDecodedBytes(bytes)) return false;
  if (tCount.depth && bytes) {
    holdShared(bytes, !tCount.holding);
    tCount.holding = true;
    tCount.used += bytes;
  }
  return true;
}

DecodedBytesHold::~DecodedBytesHold() {
  end();
}

DecodedBytesHold::DecodedBytesHold(DecodedBytesHold&& other) noexcept
    : bytes_(std::exchange(other.bytes_, 0)), decode_(std::exchange(other.decode_, 0)) {}

DecodedBytesHold& DecodedBytesHold::operator=(DecodedBytesHold&& other) noexcept {
  if (this != &other) {
    end();
    bytes_ = std::exchange(other.bytes_, 0);
    decode_ = std::exchange(other.decode_, 0);
  }
  return *this;
}

bool DecodedBytesHold::reserve(uint64_t bytes) {
  end();
  if (!reserveDecodedBytes(bytes)) return false;
  if (tCount.depth && bytes) bytes_ = bytes, decode_ = tCount.decode;
  return true;
}

void DecodedBytesHold::end() {
  // Only the decode that counted them, still open, on its own thread.
  if (bytes_ && tCount.depth && tCount.decode == decode_) {
    tCount.used -= bytes_;
    releaseShared(bytes_, false);
  }
  bytes_ = 0;
  decode_ = 0;
}

}  // namespace support
