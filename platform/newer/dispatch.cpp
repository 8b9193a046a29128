// The global dispatch queues over one pool of worker threads. The pool
// starts with the first job, holds as many threads as the machine has cores
// (at least two), and its threads wait on a condition variable while there
// is nothing to do. Each job runs inside an autorelease pool of its own; a
// job that throws ends the process.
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

class WorkerPool {
 public:
  void submit(int rank, Job job) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (!started_) start();
      queues_[rank].push_back(std::move(job));
    }
    ready_.notify_one();
  }

 private:
  // With the lock held.
  void start() {
    started_ = true;
    const unsigned count = std::max(2u, std::thread::hardware_concurrency());
    // The pool lives for the process, so its threads are never joined.
    for (unsigned i = 0; i < count; ++i)
      std::thread([this] { work(); }).detach();
  }

  void work() {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> hold(lock_);
        ready_.wait(hold, [this] {
          return std::any_of(queues_.begin(), queues_.end(), [](auto& q) { return !q.empty(); });
        });
        auto& queue = *std::find_if(queues_.begin(), queues_.end(), [](auto& q) { return !q.empty(); });
        job = std::move(queue.front());
        queue.pop_front();
      }
      RunJob(job);
    }
  }

  std::mutex lock_;
  std::condition_variable ready_;
  std::array<std::deque<Job>, kQueueCount> queues_;
  bool started_ = false;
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
