// Whole-image buffers given back are handed out again to a job of about
// their size, already faulted in, and to no other.
#include "codecs/LargeBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace codecs {
namespace {

constexpr size_t kMiB = size_t(1) << 20;

TEST(LargeBufferTest, AKeptBufferServesTheNextJobOfAboutItsSize) {
  std::vector<uint8_t> first;
  reserveLarge(first, 12 * kMiB);
  first.assign(12 * kMiB, 7);
  const uint8_t* const at = first.data();
  keepLarge(std::move(first));

  // A little smaller still fits: the same memory, emptied.
  std::vector<uint8_t> second;
  reserveLarge(second, 11 * kMiB);
  EXPECT_EQ(second.data(), at);
  EXPECT_TRUE(second.empty());
  EXPECT_GE(second.capacity(), 11 * kMiB);
}

TEST(LargeBufferTest, AKeptBufferIsNotHandedToAMuchSmallerJob) {
  std::vector<uint8_t> big;
  reserveLarge(big, 40 * kMiB);
  keepLarge(std::move(big));
  // More than a quarter to spare would hold memory the job never uses.
  std::vector<uint8_t> smaller;
  reserveLarge(smaller, 20 * kMiB);
  EXPECT_EQ(smaller.capacity(), 20 * kMiB);
}

}  // namespace
}  // namespace codecs
