// The HEIF, AVIF and WebP fixtures of tests/data/codecs/heif and webp
// (made by tests/data/codecs/make_heif_webp.sh): four solid quadrants, so
// that a flip, a turn or a mirror shows, and the top half differs from the
// bottom half.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "codecs/Codecs.h"

namespace codecs::test {

using Rgb = std::array<int, 3>;
// Top left, top right, bottom left, bottom right.
using Quadrants = std::array<Rgb, 4>;

inline constexpr Quadrants kQuadrants = {{{220, 40, 40}, {40, 60, 220}, {40, 200, 60}, {230, 210, 40}}};
// The collection's and the animation's frames.
inline constexpr Quadrants kFrames[3] = {
    kQuadrants,
    {{{250, 250, 250}, {10, 10, 10}, {10, 10, 10}, {250, 250, 250}}},
    {{{120, 30, 160}, {120, 30, 160}, {250, 140, 20}, {250, 140, 20}}},
};
inline constexpr uint32_t kWidth = 64, kHeight = 48;

inline Bytes readFixture(const std::string& name) {
  std::ifstream in(std::string(QRX_SOURCE_DIR) + "/tests/data/codecs/" + name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Sample `c` of pixel (x, y) at 8 bits, whatever the bitmap's depth.
inline int sample8(const Bitmap& b, uint32_t x, uint32_t y, uint32_t c) {
  const uint8_t* row = b.row(y);
  if (b.bitsPerSample == 16) {
    uint16_t v;
    std::memcpy(&v, row + (size_t(x) * b.samplesPerPixel + c) * 2, 2);
    return (v + 128) / 257;
  }
  return row[size_t(x) * b.samplesPerPixel + c];
}

// Each quadrant's centre holds its colour within `tolerance` (8-bit levels).
inline void expectQuadrants(const Bitmap& b, const Quadrants& q, int tolerance) {
  ASSERT_EQ(b.width, kWidth);
  ASSERT_EQ(b.height, kHeight);
  for (int i = 0; i < 4; ++i) {
    const uint32_t x = (i % 2) ? kWidth * 3 / 4 : kWidth / 4, y = (i / 2) ? kHeight * 3 / 4 : kHeight / 4;
    for (uint32_t c = 0; c < 3; ++c)
      EXPECT_NEAR(sample8(b, x, y, c), q[size_t(i)][c], tolerance) << "quadrant " << i << " sample " << c;
  }
}

// Cut anywhere past its signature, the file is reported truncated and no
// pixels are handed back.
inline void expectCutShortIsTruncated(const Bytes& data) {
  for (double fraction : {0.1, 0.3, 0.6, 0.9, 0.99}) {
    SCOPED_TRACE(fraction);
    const Bytes cut(data.begin(), data.begin() + std::ptrdiff_t(data.size() * fraction));
    Bitmap b;
    EXPECT_EQ(decode(cut, b), sniff(cut) == Format::unknown ? Result::unsupported : Result::truncated);
    EXPECT_TRUE(b.pixels.empty());
  }
}

// Damaged past its signature, the file gives an error or a bitmap that
// holds together; never a crash.
inline void expectDamageGivesErrors(const Bytes& data) {
  std::mt19937 random(1234);
  for (int round = 0; round < 40; ++round) {
    Bytes damaged = data;
    for (int i = 0; i < 1 + round % 8; ++i)
      damaged[16 + random() % (damaged.size() - 16)] ^= uint8_t(1 + random() % 255);
    Bitmap b;
    if (decode(damaged, b) == Result::ok) {
      EXPECT_EQ(validate(b), Result::ok) << "round " << round;
    } else {
      EXPECT_TRUE(b.pixels.empty()) << "round " << round;
    }
  }
}

}  // namespace codecs::test
