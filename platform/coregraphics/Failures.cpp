/*
 * Keeps an on switch and a failure count for each call, in relaxed atomics that order no other
 * memory.
 */
#include "coregraphics/Failures.h"

#include <atomic>

namespace cg {

namespace {

// Taken from the last enumerator; one added after imageWithMask has to replace it here, or its
// index runs past gSwitches.
constexpr size_t kCalls = size_t(Failing::imageWithMask) + 1;

struct Switch {
  std::atomic<bool> on{false};
  std::atomic<uint64_t> failed{0};
};

Switch gSwitches[kCalls];

}  // namespace

void SetFailing(Failing call, bool fail) {
  gSwitches[size_t(call)].on.store(fail, std::memory_order_relaxed);
}

uint64_t TimesFailed(Failing call) {
  return gSwitches[size_t(call)].failed.load(std::memory_order_relaxed);
}

bool FailsNow(Failing call) {
  Switch& s = gSwitches[size_t(call)];
  if (!s.on.load(std::memory_order_relaxed)) return false;
  s.failed.fetch_add(1, std::memory_order_relaxed);
  return true;
}

}  // namespace cg
