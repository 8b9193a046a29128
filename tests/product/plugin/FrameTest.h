// The fixture of the frame's tests: the frame bound to the fake resolver, and
// every host string and object given back by the end of each test.
#pragma once

#include "FakeHost.h"

#include <plugin/Glue.h>

#include <Foundation/NSLog.h>

#include <gtest/gtest.h>

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gResolver = &fake::Resolve;
    rbversion = 2013.04;
    fake::Reset();
    platform::SetLogToStandardError(false);
    platform::TakeLoggedMessages();
    strings_ = fake::LiveStrings();
    objects_ = fake::LiveObjects();
  }
  void TearDown() override {
    fake::Reset();
    EXPECT_EQ(fake::LiveStrings(), strings_) << "host strings left behind";
    EXPECT_EQ(fake::LiveObjects(), objects_) << "host objects left behind";
    platform::SetLogToStandardError(true);
  }

 private:
  int strings_ = 0;
  int objects_ = 0;
};
