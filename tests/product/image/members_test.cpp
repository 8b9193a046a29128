// Every member of every class the plugin registers, called through the host
// of a console application (whose event loop keeps no autorelease pool) on a
// host thread that has none either: each must open the pools it needs and
// give back every reference it takes, whatever its arguments.
#include "PluginTest.h"
#include "member_driver.h"

#include <Foundation/NSAutoreleasePool.h>

#include <cstdint>
#include <vector>

namespace qrxtest {
namespace {

using MembersTest = PluginTest;

TEST_F(MembersTest, EveryMemberOnAConsoleHostWithNoPoolInPlace) {
  host::Config config;
  config.app = host::AppKind::Console;
  plugin_ = Load(config);
  ASSERT_TRUE(plugin_.ok) << plugin_.error;
  // Choices: the plainest values (nil, 0, empty wrappers), then real images
  // with typical values, then values at the edges.
  const std::vector<std::vector<std::uint8_t>> choices = {
      {}, {2, 2, 2, 2, 2, 2, 2, 2}, {2, 3, 5, 4, 6, 2, 1, 3}, {1, 8, 9, 7, 3, 4, 1, 2}};
  host::HostThread thread = host().startThread([&] {
    ASSERT_EQ(NSAutoreleasePool::depthForCurrentThread(), 0u);
    MemberDriver driver(plugin_.plugin);
    ASSERT_GT(driver.members().size(), 100u);
    for (const Member& member : driver.members()) {
      for (const std::vector<std::uint8_t>& bytes : choices) {
        SCOPED_TRACE(member.describe());
        const host::Ledger::Mark mark = host().ledger().mark();
        {
          ByteSource source(bytes);
          const host::CallResult result = driver.call(member, source);
          EXPECT_TRUE(result.ok()) << result.describe();
        }
        EXPECT_TRUE(host::testing::ExpectBalancedSince(mark));
      }
    }
  });
  host().join(thread);
  TakeLog();
}

}  // namespace
}  // namespace qrxtest
