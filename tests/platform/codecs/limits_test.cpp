// The decoded-byte limit: its default, its setting, and that one decode's
// buffers are counted together against it.
#include <gtest/gtest.h>

#include <unistd.h>

#include "codecs/Bitmap.h"
#include "codecs/Codecs.h"
#include "support/DecodedBytes.h"
#include "test_images.h"

namespace codecs {
namespace {

// Restores the default when a test has set another limit.
struct LimitGuard {
  explicit LimitGuard(uint64_t bytes) { support::setDecodedByteLimit(bytes); }
  ~LimitGuard() { support::setDecodedByteLimit(0); }
};

TEST(LimitsTest, DefaultIsAQuarterOfMemoryAtMostFourGiB) {
  const uint64_t physical = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
  const uint64_t expected =
      std::min<uint64_t>(std::max<uint64_t>(physical / 4, uint64_t(64) << 20), uint64_t(4) << 30);
  EXPECT_EQ(support::defaultDecodedByteLimit(), expected);
  EXPECT_EQ(support::decodedByteLimit(), expected);
  {
    LimitGuard set(1234);
    EXPECT_EQ(support::decodedByteLimit(), 1234u);
  }
  EXPECT_EQ(support::decodedByteLimit(), expected);
}

TEST(LimitsTest, ParsesByteSizes) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t bytes;
  } cases[] = {
      {"4096", true, 4096},
      {"64K", true, 64u << 10},
      {"512M", true, 512u << 20},
      {"2g", true, uint64_t(2) << 30},
      {"0", false, 0},
      {"", false, 0},
      {"-1", false, 0},
      {"12MB", false, 0},
      {"M", false, 0},
      {"99999999999999999999", false, 0},
      {"17179869184G", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint64_t bytes = 0;
    EXPECT_EQ(support::parseByteSize(c.text, bytes), c.ok);
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes);
    }
  }
}

// The limit is on bytes, not pixels: a deep image of few pixels can pass it
// where a shallow one of more pixels does not.
TEST(LimitsTest, AllocationCountsBytesNotPixels) {
  LimitGuard set(1 << 20);
  struct Case {
    uint32_t width, height;
    uint8_t bits, samples;
    Result expected;
  } cases[] = {
      {512, 512, 8, 4, Result::ok},          // exactly 1 MiB
      {512, 513, 8, 4, Result::tooLarge},    // one row more
      {256, 256, 32, 4, Result::ok},         // float RGBA: 1 MiB
      {256, 257, 32, 4, Result::tooLarge},   //
      {2048, 2048, 8, 1, Result::tooLarge},  // grey, 4 MiB
      {4096, 2048, 1, 1, Result::ok},        // one bit a pixel: 1 MiB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
    Bitmap b;
    const bool alpha = c.samples == 4;
    Layout l{c.width, c.height, c.bits, c.samples, alpha, alpha ? ColorModel::rgb : ColorModel::grey, false};
    EXPECT_EQ(allocate(b, l), c.expected);
  }
}

// Within one decode every buffer counts: two that each fit alone do not fit
// together, and the count starts again with the next decode.
TEST(LimitsTest, OneDecodeCountsEveryBuffer) {
  LimitGuard set(3 << 20);
  const Layout l{1024, 512, 8, 4, true, ColorModel::rgb, false};  // 2 MiB
  {
    const support::DecodeScope scope;
    Bitmap first, second;
    EXPECT_EQ(allocate(first, l), Result::ok);
    {
      const support::DecodeScope inner;  // a copy made inside the decode shares its count
      EXPECT_EQ(allocate(second, l), Result::tooLarge);
      EXPECT_FALSE(support::reserveDecodedBytes(2 << 20));
    }
    EXPECT_EQ(scope.used(), uint64_t(2) << 20);
  }
  const support::DecodeScope next;
  Bitmap again;
  EXPECT_EQ(allocate(again, l), Result::ok);
}

// A decoder refuses a header above the limit before taking memory, with
// tooLarge.
TEST(LimitsTest, DecodersRefuseImagesAboveTheLimit) {
  Bytes png;
  ASSERT_EQ(encodePng(test::pattern(Layout{64, 64, 8, 4, true, ColorModel::rgb, false}), png), Result::ok);
  Bitmap out;
  {
    LimitGuard set(64 * 64 * 4 - 1);
    EXPECT_EQ(decode(png, out), Result::tooLarge);
  }
  EXPECT_EQ(decode(png, out), Result::ok);
}

// A hold ended while its decode is open gives its bytes back to that
// decode; one that outlives its decode takes nothing from the next one.
TEST(LimitsTest, AHoldGivesItsBytesBackToItsOwnDecode) {
  LimitGuard set(3 << 20);
  support::DecodedBytesHold kept;
  {
    const support::DecodeScope scope;
    support::DecodedBytesHold first, second;
    ASSERT_TRUE(first.reserve(2 << 20));
    EXPECT_FALSE(second.reserve(2 << 20));
    EXPECT_EQ(scope.used(), uint64_t(2) << 20);
    first = support::DecodedBytesHold();  // ends the first hold
    EXPECT_EQ(scope.used(), 0u);
    ASSERT_TRUE(second.reserve(2 << 20));
    kept = std::move(second);
    EXPECT_EQ(scope.used(), uint64_t(2) << 20);
  }
  const support::DecodeScope next;
  ASSERT_TRUE(support::reserveDecodedBytes(1 << 20));
  kept = support::DecodedBytesHold();  // counted in the decode that ended
  EXPECT_EQ(next.used(), uint64_t(1) << 20);
  EXPECT_FALSE(support::reserveDecodedBytes(3 << 20));
  EXPECT_TRUE(support::reserveDecodedBytes(2 << 20));
}

}  // namespace
}  // namespace codecs
