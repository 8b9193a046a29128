/*
 * Bounds work done in a forked child by time and memory. The parent maps a SharedMemory and calls
 * dataSegmentBytes() before the fork; the child then sets its own bounds with dieWithParent() and
 * limitChildData(), while the parent blocks in waitForChild(). That wait sleeps on a process
 * descriptor or, without one, polls with waitpid. Only a normal exit with status 0 gives
 * exitedZero; an exit by signal counts as failed.
 */
#include "codecs/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace codecs {

namespace {

ChildEnd reaped(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return ChildEnd::failed;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::exitedZero : ChildEnd::failed;
}

ChildEnd killed(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Holds even if the child ended by itself just before the signal: its status is not looked at.
  return ChildEnd::timedOut;
}

}  // namespace

ChildEnd waitForChild(pid_t pid, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  // A descriptor that becomes readable when the child ends, so the wait
  // ends with it; where the kernel has none, polling with growing pauses.
  const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd ended{fd, POLLIN, 0};
      // The cast drops fractions, so one is added: with 5.7 ms left this polls for 6, not 5.
      const int ready =
          left.count() > 0 ? ::poll(&ended, 1, int(std::min<int64_t>(left.count() + 1, INT_MAX))) : 0;
      if (ready < 0 && errno == EINTR) continue;
      ::close(fd);
      return ready > 0 ? reaped(pid) : killed(pid);
    }
  }
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::exitedZero : ChildEnd::failed;
    if (done < 0 && errno != EINTR) return ChildEnd::failed;
    if (Clock::now() >= deadline) return killed(pid);
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20'000));
  }
}

bool dieWithParent(pid_t parent) {
  // The signal is asked for first: a parent that died before that sends none, but getppid() then
  // no longer matches.
  return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent;
}

uint64_t dataSegmentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmData:", 0) == 0) return uint64_t(std::strtoull(line.c_str() + 7, nullptr, 10)) * 1024;
  return 0;
}

bool limitChildData(uint64_t base, uint64_t more) {
  if (base == 0) return false;
  // The limit covers the whole segment, so what the fork inherited is added to the allowance.
  const rlimit data{rlim_t(base + more), rlim_t(base + more)};
  return ::setrlimit(RLIMIT_DATA, &data) == 0;
}

SharedMemory::SharedMemory(size_t bytes) : bytes_(bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  data_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
}

SharedMemory::~SharedMemory() {
  if (data_) ::munmap(data_, bytes_);
}

}  // namespace codecs
