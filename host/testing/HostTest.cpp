// GoogleTest support: the ledger check around each test, module paths, and
// child processes for configurations of their own.
#include <host/testing/HostTest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace host::testing {

// Fails a test that leaves host values alive or makes the host note a misuse, and runs test bodies
// in a forked child. SetUp marks the ledger and TearDown reports what was added since;
// ExpectBalanced and Rebaseline move that mark in mid-test. A child's failures reach the parent
// only as an exit code or signal.
bool ExpectBalancedSince(const Ledger::Mark& mark) {
  Ledger& ledger = Host::get().ledger();
  bool balanced = true;
  for (const std::string& leak : ledger.leakedSince(mark)) {
    ADD_FAILURE() << "left alive by the test: " << leak;
    balanced = false;
  }
  for (const std::string& fault : ledger.faultsSince(mark)) {
    ADD_FAILURE() << "the host noted a misuse: " << fault;
    balanced = false;
  }
  return balanced;
}

void HostTest::SetUp() {
  start_ = host().ledger().mark();
}

void HostTest::TearDown() {
  ExpectBalancedSince(start_);
}

bool HostTest::ExpectBalanced() {
  bool balanced = ExpectBalancedSince(start_);
  // Later checks start from here, so TearDown does not measure from SetUp again.
  start_ = host().ledger().markTakingOver();
  return balanced;
}

void HostTest::Rebaseline() {
  start_ = host().ledger().markTakingOver();
}

std::string ModulePath(std::string_view name) {
  return std::string(QRX_LIB_DIR) + "/" + std::string(name) + ".so";
}

namespace {

int FailedParts() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) return 0;
  const ::testing::TestResult* result = info->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i)
    if (result->GetTestPartResult(i).failed()) ++failed;
  return failed;
}

}  // namespace

void RunInChildProcess(const std::function<void()>& body) {
  // Output still buffered at the fork would be copied into the child and printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const int failedBefore = FailedParts();
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed: " << std::strerror(errno);
    return;
  }
  if (pid == 0) {
    try {
      body();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the child process ended with an exception: " << e.what();
    } catch (...) {
      ADD_FAILURE() << "the child process ended with an unknown exception";
    }
    // The child inherits the failures recorded before the fork, so only new ones count: 2 before
    // and 2 after exit with 0, 2 and 3 with 1.
    const int code = FailedParts() > failedBefore ? 1 : 0;
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);  // no exit handlers: they belong to the parent
  }
  int status = 0;
  // A signal can interrupt the wait, which is then simply repeated.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status))
    ADD_FAILURE() << "the child process died of signal " << WTERMSIG(status) << " ("
                  << strsignal(WTERMSIG(status)) << ")";
  else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    ADD_FAILURE() << "the child process failed (see its messages above)";
}

}  // namespace host::testing
