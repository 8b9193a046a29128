// The global dispatch queues over one pool of worker threads. Threads are
// started as jobs need them, up to as many as the machine has cores (at
// least two), and wait while there is nothing to do. Each job runs inside
// an autorelease pool of its own; a job that throws ends the process.
#define QRX_DISPATCH_DEFINING
#include <dispatch/dispatch.h>

#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSException.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSString.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "support/DecodedBytes.h"

struct dispatch_queue_s {
  long priority;
  int rank;  // 0 runs first
};

namespace {

// One row per global queue, highest priority first.
dispatch_queue_s gGlobalQueues[] = {
    {DISPATCH_QUEUE_PRIORITY_HIGH, 0},
    {DISPATCH_QUEUE_PRIORITY_DEFAULT, 1},
    {DISPATCH_QUEUE_PRIORITY_LOW, 2},
    {DISPATCH_QUEUE_PRIORITY_BACKGROUND, 3},
};
constexpr size_t kQueueCount = std::size(gGlobalQueues);

struct Job {
  dispatch_function_t function = nullptr;
  void* context = nullptr;
  dispatch_block_t block;
};

void RunJob(Job& job) {
  AutoreleasePoolScope pool;
  const support::DecodeScope memory;  // what the job decodes counts as one share of the budget
  try {
    if (job.function)
      job.function(job.context);
    else
      job.block();
  } catch (NSException* exception) {
    // As on the native system, a job that throws ends the process: a fault
    // must not hide on a worker.
    NSLog(NSSTR("dispatch: a job raised %@; ending the process"), exception);
    std::abort();
  } catch (...) {
    NSLog(NSSTR("dispatch: a job threw an exception that is not an NSException; ending the process"));
    std::abort();
  }
}

// Jobs wait in the queues; a worker that finds them empty goes on the idle
// stack and sleeps on a condition of its own. A new job wakes the most
// recently idle worker, as the native pool does: its stack and its malloc
// arena are still warm, so a series of jobs runs on one thread instead of
// touching every worker's memory in turn. A worker is started only when a
// job finds none idle, up to one per core.
class WorkerPool {
 public:
  void submit(int rank, Job job) {
    std::unique_lock<std::mutex> hold(lock_);
    queues_[size_t(rank)].push_back(std::move(job));
    ++pending_;
    if (!idle_.empty()) {
      Worker* w = idle_.back();
      idle_.pop_back();
      w->woken = true;
      hold.unlock();
      w->wake.notify_one();
      return;
    }
    // Every worker is busy: a new one, when the pool may grow; else the job
    // waits for the first worker that finishes.
    if (started_ < limit()) {
      ++started_;
      // The pool lives for the process, so its threads are never joined.
      std::thread([this] { work(); }).detach();
    }
  }

 private:
  struct Worker {
    std::condition_variable wake;
    bool woken = false;
  };

  static unsigned limit() {
    static const unsigned count = std::max(2u, std::thread::hardware_concurrency());
    return count;
  }

  // With the lock held; false when every queue is empty.
  bool take(Job& job) {
    if (pending_ == 0) return false;
    auto& queue = *std::find_if(queues_.begin(), queues_.end(), [](auto& q) { return !q.empty(); });
    job = std::move(queue.front());
    queue.pop_front();
    --pending_;
    return true;
  }

  void work() {
    Worker self;
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> hold(lock_);
        while (!take(job)) {
          self.woken = false;
          idle_.push_back(&self);
          self.wake.wait(hold, [&] { return self.woken; });
        }
      }
      RunJob(job);
    }
  }

  std::mutex lock_;
  std::array<std::deque<Job>, kQueueCount> queues_;
  size_t pending_ = 0;
  std::vector<Worker*> idle_;  // the most recently idle last
  unsigned started_ = 0;
};

WorkerPool& Pool() {
  static WorkerPool* pool = new WorkerPool;  // never freed: its threads run until the process ends
  return *pool;
}

bool Submit(dispatch_queue_t queue, Job job) {
  if (!queue || queue < gGlobalQueues || queue >= gGlobalQueues + kQueueCount) {
    NSLog(NSSTR("dispatch: a job for an invalid queue was dropped"));
    return false;
  }
  Pool().submit(queue->rank, std::move(job));
  return true;
}

}  // namespace

extern "C" {

dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags) {
  if (flags != 0) return nullptr;
  for (auto& queue : gGlobalQueues)
    if (queue.priority == priority) return &queue;
  return nullptr;
}

void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t function) {
  if (!function) {
    NSLog(NSSTR("dispatch: a job without a function was dropped"));
    return;
  }
  Job job;
  job.function = function;
  job.context = context;
  Submit(queue, std::move(job));
}

void dispatch_async(dispatch_queue_t queue, dispatch_block_t block) {
  if (!block) {
    NSLog(NSSTR("dispatch: an empty block was dropped"));
    return;
  }
  Job job;
  job.block = std::move(block);
  Submit(queue, std::move(job));
}

}  // extern "C"
