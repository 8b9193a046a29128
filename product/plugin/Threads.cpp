// Worker threads and thread names.
#include <plugin/Threads.h>

#include <plugin/Glue.h>

#include <Carbon/DriverServices.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSString.h>
#include <dispatch/dispatch.h>

#include <dlfcn.h>
#include <pthread.h>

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
// still leaves a well-defined hand-over.
struct RunState {
  pthread_mutex_t* mutex = nullptr;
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

void WaitOneMillisecond() {
  AbsoluteTime deadline = AddDurationToAbsolute(durationMillisecond, UpTime());
  MPDelayUntil(&deadline);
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

  // A system whose queue cannot be had gets a POSIX thread instead: a job
  // handed to a null queue would be dropped and the wait would never end.
  dispatch_queue_t queue = GlobalQueue();
  const bool posix = queue == nullptr;
  if (queue) {
    dispatch_async_f(queue, &state, &WorkerBody);
  } else if (!StartPosixWorker(state)) {
    DeleteMutex(state.mutex);
    return;
  }

  REALYieldToRB();
  while (!IsDone(state)) {
    REALYieldToRB();
    WaitOneMillisecond();
  }
  REALYieldToRB();

  if (posix) pthread_join(state.thread, nullptr);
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
