// Every hostile file, loaded through the plugin in a child process of its
// own under a smaller decoded-byte limit: the call must give nil or an
// image, never crash or hang, and stay within its share of memory and time.
// The child's peak resident memory comes from the kernel (wait4), so every
// copy counts, the libraries' included.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "TempFolder.h"
#include "hostile_cases.h"

extern char** environ;

namespace {

// Peak resident memory of one case. The sanitizers' shadow memory and
// quarantine come on top, so their builds get more room; the faults these
// files showed took gigabytes either way.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kShareKiB = 1536L << 10;
#else
constexpr long kShareKiB = 512L << 10;
#endif

struct Outcome {
  bool exited = false;  // false: killed past its time, or crashed
  int code = -1;
  int signal = 0;
  long peakKiB = 0;
  double seconds = 0;
  bool timedOut = false;
};

Outcome RunCase(const hostile::Case& c, const std::string& folder, std::chrono::seconds budget) {
  const std::string runner = std::string(QRX_BIN_DIR) + "/hostile_case";
  std::vector<std::string> args = {runner, "run", c.name, folder};
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  // The case's decoded-byte limit, and document renderers held to a short
  // time, so that a refused file is quick.
  std::vector<std::string> env = {std::string("QRX_DECODED_BYTE_LIMIT=") + c.limit, "QRX_DOCUMENT_SECONDS=4"};
  for (char** e = environ; *e; ++e)
    env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  Outcome out;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, runner.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return out;
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() - start > budget) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      out.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.exited = !out.timedOut && WIFEXITED(status);
  out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  out.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  out.peakKiB = usage.ru_maxrss;
  return out;
}

class HostileFileTest : public ::testing::TestWithParam<hostile::Case> {};

TEST_P(HostileFileTest, GivesNilOrAnImageWithinItsShare) {
  const hostile::Case& c = GetParam();
  TempFolder folder("hostile");
  // Twice what the acceptance allows: a slow machine under load must not
  // fail a case, and a hang still ends here.
  const Outcome o = RunCase(c, folder.path().string(), std::chrono::seconds(c.documents ? 60 : 30));
  SCOPED_TRACE(std::string(c.name) + ": " + std::to_string(o.peakKiB >> 10) + " MiB, " +
               std::to_string(o.seconds) + " s");
  EXPECT_FALSE(o.timedOut) << "the call did not end";
  ASSERT_TRUE(o.exited) << "the child died of signal " << o.signal;
  EXPECT_TRUE(o.code == 0 || o.code == 3) << "exit code " << o.code;
  EXPECT_LE(o.peakKiB, kShareKiB) << "the call took more than its share";
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFileTest, ::testing::ValuesIn(hostile::kCases),
                         [](const ::testing::TestParamInfo<hostile::Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
