// The threaded loaders: their workers, their names, and the host's other
// threads while they work.
#include "PluginTest.h"

namespace qrxtest {
namespace {

using ThreadedLoadingTest = PluginTest;

TEST_F(ThreadedLoadingTest, WorkerCarriesItsNameOnTheSystemsKindOfWorker) {
  const host::CallResult result =
      Shared("imageWithDataMT(data as memoryblock) as NSImageQRX", {Block(ProbeData("name"))});
  ASSERT_TRUE(result.ok() && !result.raised()) << result.describe();
  EXPECT_FALSE(result.value().isNil());
  EXPECT_EQ(ProbeThreadName(), "NSImageLoad");
  // The worker's own pool, inside the pool a dispatch job runs in where the
  // system has dispatch: a POSIX thread has only the worker's.
  EXPECT_EQ(ProbePoolDepth(), NewerSystem() ? 2u : 1u);
}

TEST_F(ThreadedLoadingTest, NativeExceptionOnTheWorkerGivesNilAndOneLogLine) {
  for (const char* loader : {"imageWithDataMT(data as memoryblock) as NSImageQRX",
                             "imageWithDataMT(data as string) as NSImageQRX"}) {
    SCOPED_TRACE(loader);
    const std::vector<std::uint8_t> probe = ProbeData("raise");
    const host::Value argument =
        std::string_view(loader).find("string") != std::string_view::npos ? BytesString(probe) : Block(probe);
    const host::CallResult result = Shared(loader, {argument});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_FALSE(result.raised()) << result.describe();
    EXPECT_TRUE(result.value().isNil());
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"the probe refuses to be read"});
  }
}

TEST_F(ThreadedLoadingTest, DirectFormRaisesTheNativeExceptionOnTheCallingThread) {
  const host::CallResult result =
      Shared("imageWithData(data as memoryblock) as NSImageQRX", {Block(ProbeData("raise"))});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(result.value().isNil());
  EXPECT_EQ(TakeLog(),
            std::vector<std::string>{"A NSGenericException: the probe refuses to be read, Info: (null)"});
  EXPECT_EQ(result.raised(), CompanionPresent());
}

TEST_F(ThreadedLoadingTest, AnotherHostThreadKeepsRunningWhileTheWorkerWorks) {
  // The worker waits until the other host thread has run; that thread only
  // runs while the calling thread yields to the host.
  const std::vector<std::uint8_t> probe = ProbeData("wait");
  host::HostThread other = host().startThread([] { ReleaseProbe(); });
  const host::CallResult result =
      Shared("imageWithDataMT(data as memoryblock) as NSImageQRX", {Block(probe)});
  host().join(other);
  ASSERT_TRUE(result.ok() && !result.raised()) << result.describe();
  EXPECT_FALSE(result.value().isNil());
  EXPECT_TRUE(ProbeWasReleasedInTime());
}

}  // namespace
}  // namespace qrxtest
