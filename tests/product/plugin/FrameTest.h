// The fixture of the frame's tests: the frame, linked into this program, is
// bound to the real host's resolver as a loaded plugin is, and the host's
// ledger must show every string and object given back by the end of a test.
//
// The glue caches an address for the life of the process. CTest runs each
// test in a process of its own, but the program must hold together when it
// runs whole as well, so every test binds the host with the same entry
// points withheld: "PluginGetStringData" and "REALGetStringCFString", so that
// the frame's own byte paths run. A test that withholds more, or offers an
// entry point late, says what happens when another test bound it first.
#pragma once

#include <host/testing/HostTest.h>

#include <plugin/Glue.h>

#include <Foundation/NSLog.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

class FrameTest : public host::testing::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Bind({});
    platform::SetLogToStandardError(false);
    platform::TakeLoggedMessages();
  }
  void TearDown() override {
    HostTest::TearDown();
    platform::SetLogToStandardError(true);
  }

  // The host under `config` (with the withheld entry points above), and the
  // frame bound to it as after its start-up.
  void Bind(host::Config config) {
    config.withheld.insert({"PluginGetStringData", "REALGetStringCFString"});
    ASSERT_TRUE(host().reset(config));
    gResolver = host::Host::resolver();
    rbversion = config.version.value_or(0.0);
  }
  // A host of that version, bound as above.
  void BindVersion(double version) {
    host::Config config;
    config.version = version;
    Bind(config);
  }

  // How often the resolver was asked for `name` since the host was bound.
  long LookupsOf(std::string_view name) {
    const auto names = host().lookups();
    return std::count(names.begin(), names.end(), name);
  }
  // The references the host handed out (creations and locks) less those
  // given back: unchanged across a call that gave back all it took.
  std::int64_t HeldReferences() {
    const host::Ledger& ledger = host().ledger();
    return static_cast<std::int64_t>(ledger.referencesHandedOut() - ledger.referencesGivenBack());
  }
};

// A second host thread that counts its turns: while it lives, each
// REALYieldToRB that reaches the host hands it exactly one turn, as the
// host's threads take turns in order.
class YieldCounter {
 public:
  YieldCounter()
      : thread_(host::Host::get().startThread([this] {
          while (!stop_) {
            ++turns_;
            host::Host::get().yield();
          }
        })) {}
  YieldCounter(const YieldCounter&) = delete;
  YieldCounter& operator=(const YieldCounter&) = delete;
  ~YieldCounter() {
    stop_ = true;
    host::Host::get().join(thread_);
  }
  int turns() const { return turns_; }

 private:
  // Touched only by the host thread holding the baton.
  bool stop_ = false;
  int turns_ = 0;
  host::HostThread thread_;
};
