// Running independent pieces of one codec job on several threads. The
// thread count follows the CPUs this process may use (its affinity, not
// the machine's size), so a process held to one CPU works on one thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>

namespace codecs {

// The CPUs this process may run on, at least 1.
unsigned usableCpus();

// Runs `work` on `threads` threads at once, the caller's among them, and
// returns when every copy has returned. The others are the process's
// long-lived workers (support/Workers.h), so that
// a job spawns no threads: a thread started per job comes up on its
// parent's CPU and can wait there for milliseconds beside it while the
// other CPU idles. With no worker to be had the caller runs `work` alone,
// so `work` must take its pieces from a shared counter.
void onThreads(unsigned threads, const std::function<void()>& work);

// Calls `task(i)` once for every i below `count`, on up to `threads`
// threads (the caller's among them), and returns when all are done.
// `task` must not throw.
template <class Task>
void parallelFor(size_t count, unsigned threads, const Task& task) {
  threads = unsigned(std::min<size_t>(std::max(threads, 1u), count));
  if (threads <= 1) {
    for (size_t i = 0; i < count; ++i)
      task(i);
    return;
  }
  std::atomic<size_t> next{0};
  onThreads(threads, [&] {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
      task(i);
  });
}

}  // namespace codecs
