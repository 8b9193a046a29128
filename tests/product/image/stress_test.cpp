// Many host threads through the threaded forms at once: loads and encodes on
// workers, mixed with direct calls, while the other host threads keep
// running. Every result must be right and the ledger clean; under the
// ThreadSanitizer preset no race may be reported.
#include "PluginTest.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace qrxtest {
namespace {

using ThreadedStressTest = PluginTest;

constexpr int kThreads = 32;
constexpr int kRounds = 8;

TEST_F(ThreadedStressTest, ManyHostThreadsThroughTheThreadedFormsAtOnce) {
  const std::vector<std::uint8_t> png = TestImage(4);
  const std::string path = "/tmp/qrx_stress_" + std::to_string(::getpid()) + ".png";
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(png.data(), 1, png.size(), file);
    std::fclose(file);
  }
  const char* loads[] = {
      "imageWithDataMT(data as memoryblock) as NSImageQRX",
      "imageWithDataMT(data as string) as NSImageQRX",
      "imageWithContentsOfPathMT(path as string) as NSImageQRX",
      "imageWithData(data as memoryblock) as NSImageQRX",
  };
  const char* encodes[] = {
      "TIFFRepresentationMT as Memoryblock", "PNGRepresentationMT as Memoryblock",
      "JPEGRepresentationMT as Memoryblock", "GIFRepresentationMT as Memoryblock",
      "BMPRepresentationMT as Memoryblock",  "PNGRepresentation as Memoryblock",
  };
  std::atomic<int> good{0};
  std::vector<host::HostThread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.push_back(host().startThread([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const int pick = t + round;
        const char* load = loads[pick % std::size(loads)];
        host::Value argument;
        if (std::string(load).find("Path") != std::string::npos)
          argument = host::Value(path);
        else if (std::string(load).find("as string") != std::string::npos)
          argument = BytesString(png);
        else
          argument = Block(png);
        const host::CallResult image = Shared(load, {argument});
        ASSERT_TRUE(image.ok() && !image.raised() && !image.value().isNil())
            << load << ": " << image.describe();
        const host::CallResult width = host().get(image.value(), "width");
        ASSERT_TRUE(width.ok()) << width.describe();
        EXPECT_NEAR(width.value().asDouble(), kTestWidth, 0.01);  // in points, from the file's resolution
        const char* encode = encodes[pick % std::size(encodes)];
        const host::CallResult data = Call(image.value(), encode);
        ASSERT_TRUE(data.ok() && !data.raised() && !data.value().isNil())
            << encode << ": " << data.describe();
        // What came back decodes again, directly.
        const host::CallResult again =
            Shared("imageWithData(data as memoryblock) as NSImageQRX", {data.value()});
        ASSERT_TRUE(again.ok() && !again.value().isNil()) << encode << ": " << again.describe();
        ++good;
      }
    }));
  }
  for (host::HostThread& thread : threads)
    host().join(thread);
  EXPECT_EQ(good.load(), kThreads * kRounds);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace qrxtest
