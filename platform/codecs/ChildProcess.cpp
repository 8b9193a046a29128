/*
 * Starts programs in child processes and sees each one to its end, by its own exit or by SIGKILL
 * at a deadline. runHelper ties the parts together: it copies the input into shared memory, starts
 * the helper with the input and result descriptors, and waits. Between fork and exec the child
 * only makes system calls on values prepared beforehand, and a step that fails there shows up as
 * exit status 127, which the wait reports as failed.
 */
#include "codecs/ChildProcess.h"

#include <dlfcn.h>
#include <fcntl.h>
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
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace codecs {

namespace {

ChildEnd reaped(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return ChildEnd::failed;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::exitedZero : ChildEnd::failed;
}

// The wait after the signal keeps the child from staying a zombie. Its status is not looked at, so
// a child that finished just before the kill still counts as timed out.
ChildEnd killed(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return ChildEnd::timedOut;
}

}  // namespace

ChildEnd waitForChild(pid_t pid, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  // One fixed point on a clock that is never set back, so retries after a signal do not lengthen
  // the limit.
  const auto deadline = Clock::now() + limit;
  // A descriptor that becomes readable when the child ends, so the wait
  // ends with it; where the kernel has none, polling with growing pauses.
  const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd ended{fd, POLLIN, 0};
      // The cast to milliseconds rounds down, so one is added: with 4.7 ms left, poll gets 5 and
      // does not wake before the deadline.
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
    // Checked after waitpid, so a child that has already ended is reported by its own status even
    // when the limit has passed.
    if (Clock::now() >= deadline) return killed(pid);
    std::this_thread::sleep_for(pause);
    // Pauses run 200, 400, 800 microseconds and so on up to 20 ms: a short job is noticed quickly,
    // a long one costs few wakeups.
    pause = std::min(pause * 2, std::chrono::microseconds(20'000));
  }
}

bool dieWithParent(pid_t parent) {
  // The order matters: a parent that died before prctl sends no signal, but getppid then no longer
  // gives its pid. `parent` must therefore be read before the fork.
  return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent;
}

uint64_t dataSegmentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The kernel gives the figure in kB after the 7 characters of "VmData:", so "VmData: 1024 kB"
  // becomes 1048576.
  while (std::getline(status, line))
    if (line.rfind("VmData:", 0) == 0) return uint64_t(std::strtoull(line.c_str() + 7, nullptr, 10)) * 1024;
  return 0;
}

bool limitChildData(uint64_t base, uint64_t more) {
  if (base == 0) return false;
  const rlimit data{rlim_t(base + more), rlim_t(base + more)};
  return ::setrlimit(RLIMIT_DATA, &data) == 0;
}

pid_t startProgram(const char* path, char* const argv[], char* const envp[], std::span<const int> pass,
                   const ProgramLimits& limits, bool keepErrors) {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) return -1;
  const pid_t parent = ::getpid();
  const int count = int(pass.size());
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!dieWithParent(parent)) ::_exit(127);
    for (int fd : {0, 1, 2})
      if ((fd != 2 || !keepErrors) && ::dup2(null, fd) < 0) ::_exit(127);
    // Out of the way first, so that moving one into place never closes
    // another that happens to have its number.
    int moved[16];
    if (count > 16) ::_exit(127);
    // With pass = {4, 3} the copies land at 5 or above; placing them straight away would overwrite
    // descriptor 3 before it was copied.
    for (int i = 0; i < count; ++i)
      if ((moved[i] = ::fcntl(pass[size_t(i)], F_DUPFD_CLOEXEC, 3 + count)) < 0) ::_exit(127);
    for (int i = 0; i < count; ++i)
      if (::dup2(moved[i], 3 + i) < 0) ::_exit(127);  // without close-on-exec
    ::close_range(unsigned(3 + count), ~0u, 0);
    const rlimit core{0, 0};
    if (::setrlimit(RLIMIT_CORE, &core) != 0) ::_exit(127);
    auto limit = [](int resource, uint64_t soft, uint64_t hard) {
      const rlimit value{rlim_t(soft), rlim_t(hard)};
      return soft == 0 || ::setrlimit(resource, &value) == 0;
    };
    // The CPU limit's hard value a second later: SIGXCPU first, then SIGKILL.
    if (!limit(RLIMIT_AS, limits.addressSpace, limits.addressSpace) ||
        !limit(RLIMIT_CPU, limits.cpuSeconds, limits.cpuSeconds + 1) ||
        !limit(RLIMIT_FSIZE, limits.fileSize, limits.fileSize))
      ::_exit(127);
    ::execve(path, argv, envp);
    ::_exit(127);
  }
  ::close(null);
  return pid;
}

const std::string& helperProgram() {
  // Worked out once, on the first call; an empty result is kept as well, so a helper installed
  // later is not found by this process.
  static const std::string found = [] {
    constexpr const char* kName = "qrx_decode";
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&helperProgram), &info) || !info.dli_fname) return std::string();
    std::error_code error;
    // The main program is named as it was started, perhaps relatively.
    std::filesystem::path self = info.dli_fname;
    if (!self.is_absolute() || !std::filesystem::exists(self, error))
      self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || self.empty()) return std::string();
    // Symbolic links are resolved first, so the search starts at the real file: for /opt/x/bin/app
    // it tries /opt/x/bin/qrx_decode, then /opt/x/lib/qrx_decode.
    const std::filesystem::path folder = std::filesystem::canonical(self, error).parent_path();
    if (error) return std::string();
    for (const std::filesystem::path& candidate : {folder / kName, folder.parent_path() / "lib" / kName})
      if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    return std::string();
  }();
  return found;
}

ChildEnd runHelper(const char* kind, const std::vector<std::string>& arguments, std::string_view file,
                   const SharedMemory& result, std::chrono::milliseconds limit) {
  const std::string& helper = helperProgram();
  if (helper.empty() || file.empty() || !result.data()) return ChildEnd::notStarted;
  SharedMemory input(file.size());
  if (!input.data()) return ChildEnd::notStarted;
  std::memcpy(input.data(), file.data(), file.size());
  std::vector<std::string> args = {"qrx_decode", kind};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once args is complete, since a growing vector could move its strings
  // and leave them dangling.
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  // The order fixes the numbers in the child: input becomes 3, result 4.
  const int pass[] = {input.fd(), result.fd()};
  const pid_t pid = startProgram(helper.c_str(), argv.data(), environ, pass, {}, true);
  return pid < 0 ? ChildEnd::notStarted : waitForChild(pid, limit);
}

SharedMemory::SharedMemory(size_t bytes) : bytes_(bytes) {
  fd_ = ::memfd_create("qrx-shared", MFD_CLOEXEC);
  if (fd_ < 0) return;
  // A new memory file has length 0, and touching a mapping beyond the file's end raises SIGBUS, so
  // it is sized before it is mapped. On failure data_ stays null and the destructor still closes
  // the descriptor.
  if (::ftruncate(fd_, off_t(bytes)) != 0) return;
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  data_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
}

SharedMemory::~SharedMemory() {
  if (data_) ::munmap(data_, bytes_);
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace codecs
