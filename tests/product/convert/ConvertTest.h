// The frame's conversions run in this program against the real host: the
// frame is bound to the host's resolver as a loaded plugin would be.
#pragma once

#include <host/testing/HostTest.h>

#include <plugin/Glue.h>

#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSLog.h>

#include <optional>

class ConvertTest : public host::testing::HostTest {
 protected:
  void SetUp() override {
    pool_.emplace();
    Bind(2013.04);
    HostTest::SetUp();
    platform::SetLogToStandardError(false);
  }
  void TearDown() override {
    HostTest::TearDown();
    pool_.reset();
    platform::SetLogToStandardError(true);
  }
  // A host of that version, as the frame sees it after start-up.
  void Bind(double version) {
    host::Config config;
    config.version = version;
    ASSERT_TRUE(host().reset(config));
    gResolver = host::Host::resolver();
    rbversion = version;
  }

 private:
  std::optional<AutoreleasePoolScope> pool_;
};
