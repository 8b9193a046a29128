// Worker threads and thread names.
#include <plugin/Threads.h>

#include <plugin/Glue.h>

#include <Carbon/DriverServices.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSString.h>
#include <dispatch/dispatch.h>

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr std::size_t kWorkerStackSize = 0x200000;  // 2 MiB
constexpr std::size_t kThreadNameBytes = 15;        // what Linux keeps

// Shared by the waiting thread and the worker. `done` is set once, under the
// mutex when there is one; it is atomic so that a failed mutex allocation
// still leaves a well-defined hand-over. `finished`, made with the mutex,
// ends the waiting thread's millisecond early when the work is done, so a
// short job does not cost a whole sleep.
struct RunState {
  pthread_mutex_t* mutex = nullptr;
  pthread_cond_t* finished = nullptr;
  std::atomic<std::uint8_t> done{0};
  void* data = nullptr;
  WorkFunction work = nullptr;
  pthread_t thread{};
};

pthread_mutex_t* NewMutex() {
  auto* mutex = static_cast<pthread_mutex_t*>(std::calloc(1, sizeof(pthread_mutex_t)));
  if (mutex && pthread_mutex_init(mutex, nullptr) != 0) {
    std::free(mutex);
    mutex = nullptr;
  }
  return mutex;
}

void DeleteMutex(pthread_mutex_t* mutex) {
  if (!mutex) return;
  pthread_mutex_destroy(mutex);
  std::free(mutex);
}

// A condition on the monotonic clock, the clock UpTime reads; null when it
// cannot be had (the wait then sleeps its whole millisecond).
pthread_cond_t* NewCondition() {
  auto* cond = static_cast<pthread_cond_t*>(std::calloc(1, sizeof(pthread_cond_t)));
  if (!cond) return nullptr;
  pthread_condattr_t attributes;
  bool made = false;
  if (pthread_condattr_init(&attributes) == 0) {
    made = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0 &&
           pthread_cond_init(cond, &attributes) == 0;
    pthread_condattr_destroy(&attributes);
  }
  if (!made) {
    std::free(cond);
    return nullptr;
  }
  return cond;
}

void DeleteCondition(pthread_cond_t* cond) {
  if (!cond) return;
  pthread_cond_destroy(cond);
  std::free(cond);
}

// The worker body, on the dispatch queue and on the POSIX thread alike.
void WorkerBody(void* context) {
  auto* state = static_cast<RunState*>(context);
  // The work functions catch native exceptions themselves. Anything else
  // that leaves one must still end the wait: a job that never reports would
  // keep the host thread waiting for ever, and an exception leaving a POSIX
  // thread would end the process. The work record then holds no result.
  try {
    if (state->work) state->work(state->data);
  } catch (...) {
    NSLog(CFSTR("%s\n"), "A worker's job ended with an exception that is not an NSException.");
  }
  // Once `done` is published the waiting thread may return and take the
  // state with it: nothing of it is read after the store.
  pthread_mutex_t* const mutex = state->mutex;
  if (mutex) pthread_mutex_lock(mutex);
  state->done.store(1, std::memory_order_release);
  // Signalled under the lock: the waiter cannot return, and free the
  // condition, before the unlock.
  if (state->finished) pthread_cond_signal(state->finished);
  if (mutex) pthread_mutex_unlock(mutex);
}

void* threadfunction(void* context) {
  WorkerBody(context);
  return nullptr;
}

bool IsDone(RunState& state) {
  if (state.mutex) pthread_mutex_lock(state.mutex);
  const bool done = state.done.load(std::memory_order_acquire) != 0;
  if (state.mutex) pthread_mutex_unlock(state.mutex);
  return done;
}

// The dispatch queue, where the system offers one (weak references).
dispatch_queue_t GlobalQueue() {
  if (!dispatch_async_f || !dispatch_get_global_queue) return nullptr;
  return dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
}

bool StartPosixWorker(RunState& state) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, kWorkerStackSize);
  const bool started = pthread_create(&state.thread, &attributes, &threadfunction, &state) == 0;
  pthread_attr_destroy(&attributes);
  return started;
}

// One millisecond, or less when the work ends first. The deadline is
// UpTime's, whose nanoseconds are the monotonic clock's.
void WaitOneMillisecond(RunState& state) {
  AbsoluteTime deadline = AddDurationToAbsolute(durationMillisecond, UpTime());
  if (!state.mutex || !state.finished) {
    MPDelayUntil(&deadline);
    return;
  }
  const std::uint64_t ns = QRXWideToUInt64(deadline);
  timespec until;
  until.tv_sec = static_cast<time_t>(ns / 1000000000u);
  until.tv_nsec = static_cast<long>(ns % 1000000000u);
  pthread_mutex_lock(state.mutex);
  while (state.done.load(std::memory_order_acquire) == 0 &&
         pthread_cond_timedwait(state.finished, state.mutex, &until) == 0) {
  }
  pthread_mutex_unlock(state.mutex);
}

using SetNameFunction = int (*)(pthread_t, const char*);
SetNameFunction gSetThreadName = nullptr;
std::once_flag gSetThreadNameLookup;

}  // namespace

void RunThreaded(void* data, WorkFunction work) {
  RunState state;
  state.data = data;
  state.work = work;
  state.mutex = NewMutex();
  if (state.mutex) state.finished = NewCondition();

  // A system whose queue cannot be had gets a POSIX thread instead: a job
  // handed to a null queue would be dropped and the wait would never end.
  dispatch_queue_t queue = GlobalQueue();
  const bool posix = queue == nullptr;
  if (queue) {
    dispatch_async_f(queue, &state, &WorkerBody);
  } else if (!StartPosixWorker(state)) {
    DeleteCondition(state.finished);
    DeleteMutex(state.mutex);
    return;
  }

  REALYieldToRB();
  while (!IsDone(state)) {
    REALYieldToRB();
    WaitOneMillisecond(state);
  }
  REALYieldToRB();

  if (posix) pthread_join(state.thread, nullptr);
  DeleteCondition(state.finished);
  DeleteMutex(state.mutex);
}

void NameCurrentThread(const char* name) {
  if (!name) return;
  // Two workers may start at once: the lookup runs exactly once.
  std::call_once(gSetThreadNameLookup, [] {
    gSetThreadName = reinterpret_cast<SetNameFunction>(dlsym(RTLD_DEFAULT, "pthread_setname_np"));
    if (!gSetThreadName) {
      if (void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD))
        gSetThreadName = reinterpret_cast<SetNameFunction>(dlsym(libc, "pthread_setname_np"));
    }
  });
  if (!gSetThreadName) return;
  char cut[kThreadNameBytes + 1] = {};
  std::strncpy(cut, name, kThreadNameBytes);
  gSetThreadName(pthread_self(), cut);
}
