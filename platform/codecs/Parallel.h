// Running independent pieces of one codec job on several threads. The
// thread count follows the CPUs this process may use (its affinity, not
// the machine's size), so a process held to one CPU works on one thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace codecs {

// The CPUs this process may run on, at least 1.
unsigned usableCpus();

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
  const auto work = [&] {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
      task(i);
  };
  std::vector<std::jthread> helpers;
  helpers.reserve(threads - 1);
  try {
    for (unsigned t = 1; t < threads; ++t)
      helpers.emplace_back(work);
  } catch (const std::exception&) {
    // Fewer threads than asked for: those that started, and this one, do it all.
  }
  work();
}

}  // namespace codecs
