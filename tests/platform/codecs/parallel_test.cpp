// Codec jobs on several threads: every piece runs once, on the same
// long-lived threads call after call (none started per call), also when
// calls nest or come from several threads at once.
#include "codecs/Parallel.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace codecs {
namespace {

pid_t KernelThreadId() {
  return pid_t(syscall(SYS_gettid));
}

TEST(ParallelForTest, EveryIndexRunsOnce) {
  struct Case {
    size_t count;
    unsigned threads;
  };
  for (const Case c : {Case{0, 4}, Case{1, 4}, Case{5, 1}, Case{7, 3}, Case{100, 4}, Case{1000, 16}}) {
    std::vector<std::atomic<int>> runs(c.count);
    parallelFor(c.count, c.threads, [&](size_t i) { runs[i].fetch_add(1); });
    for (size_t i = 0; i < c.count; ++i)
      EXPECT_EQ(runs[i].load(), 1) << c.count << " pieces on " << c.threads << " threads, piece " << i;
  }
}

// Kernel thread ids are not handed out again soon, so threads started per
// call would show as new ids every call: here the caller and the workers
// are all there are, at most one per usable CPU.
TEST(ParallelForTest, CallsRunOnTheSameThreads) {
  std::mutex lock;
  std::set<pid_t> seen;
  for (int call = 0; call < 40; ++call)
    parallelFor(16, 4, [&](size_t) {
      {
        std::lock_guard<std::mutex> hold(lock);
        seen.insert(KernelThreadId());
      }
      // Long enough that threads other than the caller take pieces.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
  EXPECT_LE(seen.size(), size_t(std::min(usableCpus(), 8u)));
}

TEST(ParallelForTest, NestedCallsFromSeveralThreadsFinish) {
  std::atomic<size_t> total{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 3; ++t)
    callers.emplace_back(
        [&] { parallelFor(8, 4, [&](size_t) { parallelFor(16, 4, [&](size_t) { total.fetch_add(1); }); }); });
  for (std::thread& caller : callers)
    caller.join();
  EXPECT_EQ(total.load(), size_t(3 * 8 * 16));
}

}  // namespace
}  // namespace codecs
