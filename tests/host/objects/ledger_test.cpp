// The reference ledger: every value handed out is counted until its last
// reference comes back; a planted leak and a planted over-release each fail
// the test that made them.
#include "HostPluginTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSLog.h>

#include <cstdlib>
#include <optional>

namespace {

using host::Value;
using host_test::EntryPoint;
using host_test::PluginTest;
using ::testing::HasSubstr;

class LedgerTest : public PluginTest {
 protected:
  // The failures ExpectBalanced reports now, intercepted.
  std::vector<std::string> Failures() {
    ::testing::TestPartResultArray results;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      ExpectBalanced();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i)
      messages.push_back(results.GetTestPartResult(i).message());
    return messages;
  }
};

TEST_F(LedgerTest, CountsEveryReferenceUntilItComesBack) {
  host::Ledger& ledger = host().ledger();
  const std::size_t strings = ledger.live(host::Counted::String);
  const std::size_t objects = ledger.live(host::Counted::Object);
  const auto handedOut = ledger.referencesHandedOut();
  const auto givenBack = ledger.referencesGivenBack();
  {
    Value s("counted");
    Value o = NewBase();
    Value shared = o;
    EXPECT_EQ(ledger.live(host::Counted::String), strings + 1);
    EXPECT_EQ(ledger.live(host::Counted::Object), objects + 1);
    EXPECT_THAT(ledger.leakedSince(start()), ::testing::ElementsAre("String \"counted\" (1 references)",
                                                                    "TestBase object (2 references)"));
  }
  EXPECT_EQ(ledger.live(host::Counted::String), strings);
  EXPECT_EQ(ledger.live(host::Counted::Object), objects);
  EXPECT_EQ(ledger.referencesHandedOut() - handedOut, ledger.referencesGivenBack() - givenBack);
}

TEST_F(LedgerTest, APlantedLeakFailsTheTest) {
  Value o = NewBase();
  Rebaseline();
  ASSERT_TRUE(host().call(o, "leakString").ok());
  EXPECT_THAT(Failures(),
              ::testing::ElementsAre(HasSubstr("left alive by the test: String \"planted leak\"")));
}

TEST_F(LedgerTest, APlantedOverReleaseFailsTheTest) {
  Value o = NewBase();
  Rebaseline();
  {
    Value victim = NewBase();  // its only reference
    ASSERT_TRUE(host().call(o, "overRelease", {victim}).ok());
  }  // giving victim's reference back is one release too many
  EXPECT_THAT(Failures(), ::testing::ElementsAre(HasSubstr("not a live object (released once too often?)")));
}

TEST_F(LedgerTest, StringDataRecordsAreCountedUntilDisposed) {
  auto getData =
      EntryPoint<int (*)(host::REALstring, std::uint32_t, host::abi::REALstringData*)>("PluginGetStringData");
  auto dispose = EntryPoint<void (*)(host::abi::REALstringData*)>("PluginDisposeStringData");
  Value s("bytes");
  Rebaseline();
  host::abi::REALstringData data{};
  ASSERT_TRUE(getData(s.string(), host::kEncodingUnknown, &data));
  EXPECT_EQ(host().ledger().live(host::Counted::StringData), 1u);
  EXPECT_THAT(Failures(), ::testing::ElementsAre(HasSubstr("string data not disposed")));
  host::abi::REALstringData copy = data;
  dispose(&data);
  EXPECT_EQ(data.data, nullptr);
  dispose(&copy);  // the same bytes a second time
  EXPECT_THAT(Failures(), ::testing::ElementsAre(HasSubstr("were not handed out or were disposed already")));
}

// Values made before the mark are checked too: extra locks that are not given
// back, and a release that frees one, each show.
TEST_F(LedgerTest, ChangesToValuesMadeBeforeTheMarkShow) {
  auto build = EntryPoint<host::REALstring (*)(const void*, std::int32_t)>("REALBuildString");
  auto lock = EntryPoint<void (*)(host::REALstring)>("REALLockString");
  auto unlock = EntryPoint<void (*)(host::REALstring)>("REALUnlockString");
  host::Ledger& ledger = host().ledger();
  Value held("held");
  host::REALstring kept = build("kept", 4);  // as a plugin keeps one in a global
  const host::Ledger::Mark mark = ledger.mark();
  lock(held.string());
  lock(held.string());
  unlock(kept);
  EXPECT_THAT(ledger.leakedSince(mark),
              ::testing::ElementsAre("String \"held\" (3 references, 1 at the start)",
                                     HasSubstr("a String alive at the start (1 references) is gone")));
  unlock(held.string());
  unlock(held.string());
  EXPECT_THAT(ledger.leakedSince(mark), ::testing::ElementsAre(HasSubstr("is gone")));
}

// A host that offers the bytes of a string but not their disposal leaves them
// to the plugin, which frees them itself: no leak to report.
TEST_F(LedgerTest, StringDataOfAHostWithoutTheDisposalCallIsThePluginsToFree) {
  host::Config config;
  config.withheld = {"PluginDisposeStringData"};
  Load(config);
  auto getData =
      EntryPoint<int (*)(host::REALstring, std::uint32_t, host::abi::REALstringData*)>("PluginGetStringData");
  Value s("bytes");
  Rebaseline();
  host::abi::REALstringData data{};
  ASSERT_TRUE(getData(s.string(), host::kEncodingUnknown, &data));
  std::free(const_cast<void*>(data.data));
  EXPECT_THAT(Failures(), ::testing::ElementsAre());
}

// The event loop's pool is a desktop host's: on a console or web host an
// object autoreleased with no pool of the caller's own is a fault.
TEST_F(LedgerTest, AnObjectAutoreleasedWithNoPoolInPlaceIsAFault) {
  const struct {
    host::AppKind app;
    std::optional<bool> loopPool;
    bool fault;
  } cases[] = {
      {host::AppKind::Desktop, std::nullopt, false}, {host::AppKind::Console, std::nullopt, true},
      {host::AppKind::Web, std::nullopt, true},      {host::AppKind::Console, true, false},
      {host::AppKind::Desktop, false, true},
  };
  platform::SetLogToStandardError(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.app));
    host::Config config;
    config.app = c.app;
    config.loopPool = c.loopPool;
    Load(config);
    ASSERT_EQ(NSAutoreleasePool::depthForCurrentThread(), 0u);
    NSObject* object = NSObject::alloc()->init();
    host().run([&] {
      object->autorelease();
      return Value();
    });
    if (c.fault) {
      EXPECT_THAT(Failures(), ::testing::ElementsAre(HasSubstr(
                                  "an object of class NSObject was autoreleased with no pool in place")));
      object->release();  // no pool took it
    } else {
      EXPECT_THAT(Failures(), ::testing::ElementsAre());
    }
  }
  platform::SetLogToStandardError(true);
}

}  // namespace
