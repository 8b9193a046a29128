/*
 * Bounds a child's life from both sides: the parent polls for its end and kills it at the
 * deadline, and the child asks the kernel to kill it when its parent goes.
 */
#include "imaging/documents/ChildProcess.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace imaging::documents {

ChildEnd waitForChild(pid_t pid, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    int status = 0;
    // Checked before the deadline, so a child that has already ended reports its own result even
    // with a limit of zero.
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::exitedZero : ChildEnd::failed;
    if (done < 0 && errno != EINTR) return ChildEnd::failed;
    if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return ChildEnd::timedOut;
    }
    std::this_thread::sleep_for(pause);
    // Waits grow from 200 microseconds to 20 milliseconds: short runs return quickly and long ones
    // cost few wakeups.
    pause = std::min(pause * 2, std::chrono::microseconds(20'000));
  }
}

bool dieWithParent(pid_t parent) {
  // The request comes first: a parent that died before it sends no signal, but getppid then
  // differs.
  return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent;
}

}  // namespace imaging::documents
