// The baton that host threads pass among themselves. Waiting threads sleep
// on a condition variable until the baton comes to them.
#include "runtime/Threads.h"

#include "runtime/EntryPoints.h"
#include "runtime/State.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace host {

namespace {

struct Scheduler {
  std::mutex mutex;
  std::condition_variable turn;
  std::uint64_t running = 0;                    // the thread holding the baton
  std::chrono::steady_clock::time_point since;  // when it took the baton
  std::deque<std::uint64_t> ready;              // threads waiting for it, in turn
  std::uint64_t nextId = 1;
  struct Thread {
    std::thread thread;
    bool finished = false;
  };
  std::map<std::uint64_t, Thread> threads;

  // Hands the baton on; the caller holds the mutex.
  void passOn() {
    running = 0;
    if (!ready.empty()) {
      running = ready.front();
      ready.pop_front();
    }
    since = std::chrono::steady_clock::now();
    turn.notify_all();
  }
};

Scheduler& TheScheduler() {
  static auto* s = new Scheduler;  // lives for the process, as threads may outlive statics
  return *s;
}

thread_local std::uint64_t tSelf = 0;

}  // namespace

void AdoptFirstHostThread() {
  Scheduler& s = TheScheduler();
  std::lock_guard lock(s.mutex);
  tSelf = s.nextId++;
  s.running = tSelf;
  s.since = std::chrono::steady_clock::now();
}

bool OnHostThread() {
  return tSelf != 0;
}

std::uint64_t StartHostThread(std::function<void()> body) {
  Scheduler& s = TheScheduler();
  std::lock_guard lock(s.mutex);
  std::uint64_t id = s.nextId++;
  s.ready.push_back(id);
  s.threads[id].thread = std::thread([id, body = std::move(body)] {
    Scheduler& sched = TheScheduler();
    tSelf = id;
    {
      std::unique_lock wait(sched.mutex);
      sched.turn.wait(wait, [&] { return sched.running == id; });
    }
    try {
      body();
    } catch (...) {
      TheState().ledger.fault("a host thread ended with an exception");
    }
    std::lock_guard done(sched.mutex);
    sched.threads[id].finished = true;
    sched.passOn();
  });
  return id;
}

void YieldHostThread() {
  if (!tSelf) return;
  Scheduler& s = TheScheduler();
  std::unique_lock lock(s.mutex);
  if (s.ready.empty()) return;
  s.ready.push_back(tSelf);
  s.passOn();
  s.turn.wait(lock, [&] { return s.running == tSelf; });
}

void YieldHostThreadAtLoopEnd() {
  if (!tSelf) return;
  {
    Scheduler& s = TheScheduler();
    std::lock_guard lock(s.mutex);
    if (std::chrono::steady_clock::now() - s.since < kTimeSlice) return;
  }
  YieldHostThread();
}

void JoinHostThread(std::uint64_t id) {
  Scheduler& s = TheScheduler();
  for (;;) {
    {
      std::lock_guard lock(s.mutex);
      auto it = s.threads.find(id);
      if (it == s.threads.end()) return;
      if (it->second.finished) break;
    }
    YieldHostThread();
  }
  std::thread t;
  {
    std::lock_guard lock(s.mutex);
    t = std::move(s.threads[id].thread);
    s.threads.erase(id);
  }
  t.join();
}

namespace entry {

void YieldToRB() {
  YieldHostThread();
}

}  // namespace entry

}  // namespace host
