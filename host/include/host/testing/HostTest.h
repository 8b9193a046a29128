// GoogleTest support for tests that drive the host (static library
// host_testing).
//
// HostTest checks the reference ledger around each test: a value made during
// the test and still alive at its end, a value alive at its start whose
// references changed or which is gone, or a misuse the host noted (a release
// of something not alive), fails the test. Fixtures take the mark before they
// load a plugin, so that what the plugin keeps in its globals is checked too.
#pragma once

#include <host/Host.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

namespace host::testing {

// Adds a non-fatal failure for each value made since `mark` that is still
// alive and for each fault recorded since then; true when there was none.
bool ExpectBalancedSince(const Ledger::Mark& mark);

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  Host& host() { return Host::get(); }
  // Checks the ledger now (TearDown does it too) and starts counting afresh.
  bool ExpectBalanced();
  // Starts counting afresh without checking: what is alive now belongs to
  // the test, which may give it back (but not keep extra references to it).
  void Rebaseline();
  const Ledger::Mark& start() const { return start_; }

 private:
  Ledger::Mark start_;
};

// The path of a module (plugin) that the build put in its library folder:
// ModulePath("qrx_host_test_plugin") gives ".../lib/qrx_host_test_plugin.so".
std::string ModulePath(std::string_view name);

// Runs `body` in a child process and fails the calling test when the child
// fails (a failed expectation, a crash, an exit other than 0). The child
// starts from a copy of this process, so it may reset the host and load a
// plugin under its own configuration without touching the parent's.
// Call it when no other host thread is running.
void RunInChildProcess(const std::function<void()>& body);

}  // namespace host::testing
