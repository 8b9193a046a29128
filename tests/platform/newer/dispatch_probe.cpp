// A module that, like the plugin, reaches dispatch only through weak
// references and does not link the newer-system library.
#include <dispatch/dispatch.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct Run {
  std::mutex lock;
  std::condition_variable done;
  bool ran = false;
  std::thread::id worker;
};

void Job(void* context) {
  auto* run = static_cast<Run*>(context);
  std::lock_guard<std::mutex> hold(run->lock);
  run->ran = true;
  run->worker = std::this_thread::get_id();
  run->done.notify_all();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool qrx_probe_sees_dispatch() {
  return dispatch_get_global_queue != nullptr && dispatch_async_f != nullptr && dispatch_async != nullptr;
}

// Runs one job through the weak references; true when it ran on another thread.
extern "C" __attribute__((visibility("default"))) bool qrx_probe_runs_job() {
  if (!qrx_probe_sees_dispatch()) return false;
  Run run;
  dispatch_async_f(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), &run, &Job);
  std::unique_lock<std::mutex> hold(run.lock);
  // Generous: the wait only keeps a broken pool from hanging the test.
  run.done.wait_for(hold, std::chrono::seconds(60), [&] { return run.ran; });
  return run.ran && run.worker != std::this_thread::get_id();
}
