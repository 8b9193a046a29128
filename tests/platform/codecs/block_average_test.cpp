// Block averaging while a PNG decodes for a thumbnail: the side chosen for
// a drawing size, the means (alpha-weighted, edge blocks), and the decoder
// reading through it only where it may.
#include <gtest/gtest.h>

#include <vector>

#include "codecs/BlockAverage.h"
#include "codecs/png/Png.h"
#include "test_images.h"

namespace codecs {
namespace {

TEST(BlockAverageTest, TheSideLeavesTheCallerRoomAndPrefersExactDivisors) {
  struct Case {
    uint32_t width, height, maxPixelSize, k;
  };
  const Case cases[] = {
      {6000, 4000, 600, 4},                       // 2.5 times 600 is 1500: 4 divides both
      {4000, 6000, 600, 4},                       // the longer side counts, whichever it is
      {6000, 4000, 0, 1},                         // no size asked: the full image
      {6000, 4000, 1500, 1},                      // less than 5 times smaller: nothing to gain
      {6000, 4000, 1200, 2}, {1000, 700, 60, 5},  // 6 fits but divides neither; 5 divides both
      {5000, 3333, 500, 4},                       // no divisor near: the largest
      {100000, 1, 1, 4096},                       // a bound on the side
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " for " << c.maxPixelSize);
    EXPECT_EQ(blockFactor(c.width, c.height, c.maxPixelSize), c.k);
  }
}

// The mean of each block computed directly, colour weighted by alpha.
Bitmap directMeans(const Bitmap& full, uint32_t k) {
  Bitmap out;
  Layout l{(full.width + k - 1) / k,
           (full.height + k - 1) / k,
           8,
           full.samplesPerPixel,
           full.hasAlpha,
           full.colorModel,
           false};
  EXPECT_EQ(allocate(out, l), Result::ok);
  const uint32_t n = full.samplesPerPixel, a = n - 1;
  for (uint32_t oy = 0; oy < out.height; ++oy)
    for (uint32_t ox = 0; ox < out.width; ++ox) {
      std::vector<uint64_t> sum(n, 0);
      uint64_t count = 0;
      for (uint32_t y = oy * k; y < std::min(full.height, oy * k + k); ++y)
        for (uint32_t x = ox * k; x < std::min(full.width, ox * k + k); ++x, ++count) {
          const uint8_t* p = full.row(y) + size_t(x) * n;
          for (uint32_t c = 0; c < n; ++c)
            sum[c] += full.hasAlpha && c != a ? uint64_t(p[c]) * p[a] : p[c];
        }
      uint8_t* p = out.row(oy) + size_t(ox) * n;
      for (uint32_t c = 0; c < n; ++c) {
        const uint64_t by = full.hasAlpha && c != a ? sum[a] : count;
        p[c] = by ? uint8_t((sum[c] + by / 2) / by) : 0;
      }
    }
  return out;
}

// Some pixels fully transparent (a whole block among them), others partly.
void giveAlpha(Bitmap& b) {
  const uint32_t n = b.samplesPerPixel;
  for (uint32_t y = 0; y < b.height; ++y)
    for (uint32_t x = 0; x < b.width; ++x)
      b.row(y)[size_t(x) * n + n - 1] = x < 8 && y < 8 ? 0 : uint8_t((x * 37 + y * 11) % 256);
}

TEST(BlockAverageTest, MeansOfWholeAndCutBlocks) {
  struct Case {
    const char* name;
    Layout layout;
    uint32_t k;
  };
  const Case cases[] = {
      {"rgb, blocks cut at both edges", {23, 17, 8, 3, false, ColorModel::rgb, false}, 4},
      {"grey, exact blocks", {24, 16, 8, 1, false, ColorModel::grey, false}, 8},
      {"rgba", {23, 17, 8, 4, true, ColorModel::rgb, false}, 4},
      {"grey with alpha", {23, 17, 8, 2, true, ColorModel::grey, false}, 3},
      {"blocks taller than 16-bit sums hold", {300, 601, 8, 3, false, ColorModel::rgb, false}, 300},
      {"one block holding the image", {5, 3, 8, 3, false, ColorModel::rgb, false}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap full = test::pattern(c.layout);
    if (c.layout.hasAlpha) giveAlpha(full);
    Bitmap reduced;
    BlockAverager averager;
    ASSERT_EQ(averager.start(reduced, c.layout, c.k), Result::ok);
    for (uint32_t y = 0; y < full.height; ++y)
      averager.addRow(full.row(y));
    const Bitmap expected = directMeans(full, c.k);
    ASSERT_EQ(reduced.width, expected.width);
    ASSERT_EQ(reduced.height, expected.height);
    EXPECT_EQ(reduced.pixels, expected.pixels);
  }
}

TEST(BlockAverageTest, APngThumbnailIsAveragedWhileItDecodes) {
  struct Case {
    const char* name;
    Layout layout;
    bool interlaced;
    bool reduced;  // whether the decoder may average
  };
  const Case cases[] = {
      {"rgb", {203, 150, 8, 3, false, ColorModel::rgb, false}, false, true},
      {"rgba", {203, 150, 8, 4, true, ColorModel::rgb, false}, false, true},
      {"grey", {203, 150, 8, 1, false, ColorModel::grey, false}, false, true},
      // Adam7 has no whole row before its last pass, 16 bits would lose
      // their depth: both decode in full.
      {"interlaced", {203, 150, 8, 3, false, ColorModel::rgb, false}, true, false},
      {"16-bit", {203, 150, 16, 3, false, ColorModel::rgb, false}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap image = test::pattern(c.layout);
    if (c.layout.hasAlpha) giveAlpha(image);
    Bytes png;
    ASSERT_EQ(encodePng(image, png, PngOptions{c.interlaced}), Result::ok);
    Bitmap full, thumb;
    ASSERT_EQ(decodePng(png, full), Result::ok);
    DecodeOptions options;
    options.maxPixelSize = 20;  // 2.5 times 20 is 50: blocks of 4
    ASSERT_EQ(decodePng(png, thumb, options), Result::ok);
    if (!c.reduced) {
      EXPECT_EQ(thumb.width, full.width);
      EXPECT_EQ(thumb.pixels, full.pixels);
      continue;
    }
    const Bitmap expected = directMeans(full, 4);
    EXPECT_EQ(thumb.width, 51u);
    EXPECT_EQ(thumb.height, 38u);
    EXPECT_EQ(thumb.hasAlpha, c.layout.hasAlpha);
    EXPECT_EQ(thumb.pixels, expected.pixels);
  }
  // A file cut inside its image data fails as a full decode does.
  Bitmap image = test::pattern(cases[0].layout);
  Bytes png;
  ASSERT_EQ(encodePng(image, png), Result::ok);
  png.resize(png.size() / 2);
  DecodeOptions options;
  options.maxPixelSize = 20;
  Bitmap thumb, full;
  EXPECT_EQ(decodePng(png, thumb, options), decodePng(png, full));
  EXPECT_NE(decodePng(png, thumb, options), Result::ok);
}

}  // namespace
}  // namespace codecs
