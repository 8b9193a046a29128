/*
 * Runs a PostScript program through a Ghostscript child process and returns the bytes it produced.
 * runGhostscript writes the program into a private folder, starts the child with a fixed argument
 * list and environment, waits for it within the time limit, and reads the output file back. The
 * folder object lives as long as the call, so its files go on success and failure alike. The time
 * limit is shared by the whole process and read anew for each run.
 */
#include "imaging/documents/Ghostscript.h"

#include "codecs/ChildProcess.h"

#include <support/Ref.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace imaging::documents {

namespace {

// Atomic, since one thread may set it while another starts a run.
std::atomic<int64_t> gTimeLimitMs{20'000};

// What the child may take: address space enough for Ghostscript (which
// renders large pages in bands), and an output file of a size no decode
// would take.
constexpr uint64_t kAddressSpace = uint64_t(448) << 20;
constexpr uint64_t kOutputFile = uint64_t(1) << 30;

// Ghostscript from the system's own folders only: a "gs" earlier on the
// caller's PATH must not run in its place.
const char* ghostscriptPath() {
  for (const char* candidate : {"/usr/bin/gs", "/usr/local/bin/gs", "/bin/gs"})
    if (::access(candidate, X_OK) == 0) return candidate;
  return nullptr;
}

// A private folder (mode 0700) under the temporary directory, removed with
// everything in it when the object goes.
class PrivateFolder {
 public:
  PrivateFolder() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp fills in the X's in place, so path_ takes the
    // finished name only on success and stays empty otherwise, which ok() reports.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qrx-gs-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~PrivateFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    // The error_code overload reports failure without throwing a filesystem error out of the
    // destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the folder while the other object still uses it.
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  bool ok() const { return !path_.empty(); }
  std::string file(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool writeNewFile(const std::string& path, std::string_view bytes) {
  // O_EXCL makes the open fail if the name already exists, even as a link.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  support::ScopeExit close([fd] { ::close(fd); });
  // A write may take fewer bytes than asked, so the rest is offered again. A write of 0 bytes
  // counts as failure, or the loop might never end.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

bool readFile(const std::string& path, std::string& out) {
  // The child makes this file; O_NOFOLLOW refuses a link left under its name.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  support::ScopeExit close([fd] { ::close(fd); });
  out.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A failed read can leave part of the file in out, so callers go by the return value.
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, size_t(n));
  }
}

}  // namespace

const char* toString(GhostscriptResult r) {
  switch (r) {
    case GhostscriptResult::ok:
      return "ok";
    case GhostscriptResult::notInstalled:
      return "Ghostscript could not be started";
    case GhostscriptResult::failed:
      return "the PostScript failed";
    case GhostscriptResult::timedOut:
      return "the PostScript ran out of time";
    case GhostscriptResult::noOutput:
      return "no output";
    case GhostscriptResult::ioError:
      return "temporary files could not be written";
  }
  return "?";
}

std::chrono::milliseconds ghostscriptTimeLimit() {
  return std::chrono::milliseconds(gTimeLimitMs.load());
}

void setGhostscriptTimeLimit(std::chrono::milliseconds limit) {
  // Zero and negative limits become 1 ms.
  gTimeLimitMs.store(std::max<int64_t>(1, limit.count()));
}

GhostscriptResult runGhostscript(std::string_view program, const std::string& device,
                                 const std::vector<std::string>& options, std::string& output) {
  // Declared first, so it outlives the child's run and the reading of the output.
  PrivateFolder folder;
  if (!folder.ok()) return GhostscriptResult::ioError;
  const std::string input = folder.file("in.eps"), result = folder.file("out");
  if (!writeNewFile(input, program)) return GhostscriptResult::ioError;

  std::vector<std::string> args = {"gs",
                                   "-dSAFER",
                                   "-dBATCH",
                                   "-dNOPAUSE",
                                   "-dQUIET",
                                   "-dNOPROMPT",
                                   "-sDEVICE=" + device,
                                   "-sOutputFile=" + result};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("-f");
  args.push_back(input);
  // argv points into the strings of args, so args must not grow or change from here until the
  // child has started.
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  // A fixed environment: nothing of ours (GS_OPTIONS above all) reaches it.
  std::string path = "PATH=/usr/bin:/bin";
  // Temporary files the child makes here are removed with the folder.
  std::string tmp = "TMPDIR=" + folder.file("");
  char* envp[] = {path.data(), tmp.data(), nullptr};

  const char* gs = ghostscriptPath();
  if (!gs) return GhostscriptResult::notInstalled;
  // The CPU limit is in whole seconds, one more than the time limit rounded down: 20000 ms gives
  // 21, 1500 ms gives 2, and 500 ms gives 1 rather than 0.
  const codecs::ProgramLimits limits{kAddressSpace, uint64_t(ghostscriptTimeLimit().count() / 1000 + 1),
                                     kOutputFile};
  const pid_t pid = codecs::startProgram(gs, argv.data(), envp, {}, limits);
  if (pid < 0) return GhostscriptResult::notInstalled;
  switch (codecs::waitForChild(pid, ghostscriptTimeLimit())) {
    case codecs::ChildEnd::exitedZero:
      break;
    case codecs::ChildEnd::failed:
      return GhostscriptResult::failed;
    case codecs::ChildEnd::timedOut:
      return GhostscriptResult::timedOut;
    case codecs::ChildEnd::notStarted:
      return GhostscriptResult::notInstalled;
  }
  // A zero exit is not enough: a missing, unreadable or empty file is noOutput. The caller's
  // output is left untouched by the earlier returns.
  if (!readFile(result, output) || output.empty()) return GhostscriptResult::noOutput;
  return GhostscriptResult::ok;
}

}  // namespace imaging::documents
