// A pool of threads started on first use and kept for the process. Each
// parallelFor hands out bands through an atomic counter; helpers that start
// late find nothing left and go back to waiting, so a job never waits for a
// helper that never came.
#include "support/Workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "support/Cpus.h"

namespace support {

namespace {

constexpr unsigned kMaxHelpers = 7;

struct Job {
  size_t count = 0, grain = 1;
  const std::function<void(size_t, size_t)>* band = nullptr;
  std::atomic<size_t> next{0};
  std::atomic<size_t> done{0};
  std::mutex lock;
  std::condition_variable finished;

  // Takes bands until none is left.
  void work() {
    for (;;) {
      const size_t begin = next.fetch_add(grain);
      if (begin >= count) return;
      const size_t end = std::min(count, begin + grain);
      (*band)(begin, end);
      if (done.fetch_add(end - begin) + (end - begin) == count) {
        std::lock_guard<std::mutex> hold(lock);
        finished.notify_all();
      }
    }
  }
};

class Pool {
 public:
  unsigned helpers() {
    std::call_once(started_, [this] {
      // The CPUs this process may use, not the machine's: a process held
      // to two CPUs gains nothing from more threads.
      helpers_ = std::min(kMaxHelpers, support::usableCpus() - 1);
      // The pool lives for the process, so its threads are never joined.
      for (unsigned i = 0; i < helpers_; ++i)
        std::thread([this] { serve(); }).detach();
    });
    return helpers_;
  }

  void post(const std::shared_ptr<Job>& job, unsigned copies) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (unsigned i = 0; i < copies; ++i)
        queue_.push_back(job);
    }
    if (copies == 1)
      ready_.notify_one();
    else
      ready_.notify_all();
  }

 private:
  void serve() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock<std::mutex> hold(lock_);
        ready_.wait(hold, [this] { return !queue_.empty(); });
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      job->work();
    }
  }

  std::once_flag started_;
  unsigned helpers_ = 0;
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::shared_ptr<Job>> queue_;
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // never freed: its threads run until the process ends
  return *pool;
}

}  // namespace

void parallelFor(size_t count, size_t grain, const std::function<void(size_t, size_t)>& band) {
  if (count == 0) return;
  grain = std::max<size_t>(grain, 1);
  const size_t bands = (count + grain - 1) / grain;
  const unsigned helpers = bands > 1 ? ThePool().helpers() : 0;
  if (helpers == 0) {
    band(0, count);
    return;
  }
  auto job = std::make_shared<Job>();
  job->count = count;
  job->grain = grain;
  job->band = &band;
  ThePool().post(job, unsigned(std::min<size_t>(helpers, bands - 1)));
  job->work();
  std::unique_lock<std::mutex> hold(job->lock);
  job->finished.wait(hold, [&] { return job->done.load() == count; });
}

}  // namespace support
