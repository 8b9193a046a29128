// The GIF writer's own remap: the nearest palette entry, found through the
// cell cache, must be the true nearest; error diffusion must keep local
// means and leave colours the palette holds alone; transparent entries and
// pixels keep apart.
#include <gtest/gtest.h>
#include <sched.h>

#include <cmath>
#include <random>
#include <vector>

#include "codecs/gif/PaletteRemap.h"

namespace codecs::gif_pvt {
namespace {

using Palette = std::vector<PaletteEntry>;

int distance(const PaletteEntry& e, int r, int g, int b) {
  return (r - e.r) * (r - e.r) + (g - e.g) * (g - e.g) + (b - e.b) * (b - e.b);
}

// The nearest distance by trying every opaque entry.
int bruteNearest(const Palette& p, int r, int g, int b) {
  int best = INT32_MAX;
  for (const PaletteEntry& e : p)
    if (e.a >= 128) best = std::min(best, distance(e, r, g, b));
  return best;
}

Palette randomPalette(std::mt19937& rng, unsigned count, int spread, bool withClear) {
  std::uniform_int_distribution<int> centre(0, 255), offset(-spread, spread);
  const int cr = centre(rng), cg = centre(rng), cb = centre(rng);
  auto clampTo = [](int v) { return uint8_t(std::clamp(v, 0, 255)); };
  Palette p;
  for (unsigned i = 0; i < count; ++i)
    p.push_back({clampTo(cr + offset(rng)), clampTo(cg + offset(rng)), clampTo(cb + offset(rng)), 255});
  if (withClear) p[count / 2] = {0, 0, 0, 0};
  return p;
}

Bitmap rgbaImage(uint32_t width, uint32_t height) {
  Bitmap b;
  EXPECT_EQ(allocate(b, Layout{width, height, 8, 4, true, ColorModel::rgb, false}), Result::ok);
  return b;
}

TEST(GifRemap, TheCellCacheFindsTheTrueNearestEntry) {
  struct Case {
    unsigned count;
    int spread;  // how far entries lie from a common centre: small packs them in a few cells
    bool withClear;
  };
  const Case cases[] = {{1, 0, false},     {2, 128, false}, {16, 255, true},
                        {256, 255, false}, {256, 12, true}, {200, 3, false}};
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> level(0, 255);
  for (const Case& c : cases) {
    const Palette p = randomPalette(rng, c.count, c.spread, c.withClear);
    const PaletteCells cells(p.data(), unsigned(p.size()));
    NearestEntry nearest(cells);
    for (int n = 0; n < 20000; ++n) {
      const int r = level(rng), g = level(rng), b = level(rng);
      const uint8_t i = nearest.find(r, g, b);
      ASSERT_LT(i, p.size());
      ASSERT_GE(p[i].a, 128) << "a transparent entry was chosen";
      ASSERT_EQ(distance(p[i], r, g, b), bruteNearest(p, r, g, b))
          << c.count << " entries, colour " << r << "," << g << "," << b;
    }
  }
}

TEST(GifRemap, OpaquePixelsNeverTakeTheTransparentEntry) {
  // Black is nearest to the transparent entry's colour, yet must get the
  // dark grey; transparent pixels get the transparent index.
  const Palette p = {{0, 0, 0, 0}, {20, 20, 20, 255}, {240, 240, 240, 255}};
  Bitmap image = rgbaImage(8, 2);
  for (uint32_t x = 0; x < 8; ++x) {
    uint8_t* top = image.row(0) + x * 4;
    top[0] = top[1] = top[2] = 0, top[3] = 255;
    uint8_t* bottom = image.row(1) + x * 4;
    bottom[0] = bottom[1] = bottom[2] = bottom[3] = 0;
  }
  for (bool dither : {false, true}) {
    std::vector<uint8_t> indices(16);
    remapToPalette(image, p.data(), unsigned(p.size()), 0, dither, indices.data());
    for (uint32_t x = 0; x < 8; ++x) {
      EXPECT_EQ(indices[x], 1) << "dither " << dither;
      EXPECT_EQ(indices[8 + x], 0) << "dither " << dither;
    }
  }
}

TEST(GifRemap, FlatAreasTakeTheNearestEntry) {
  // Without dithering any flat colour takes its nearest entry; with it, a
  // colour the palette holds stays exactly that entry (no error to pass on).
  const Palette p = {{10, 20, 30, 255}, {100, 100, 100, 255}, {110, 100, 100, 255}, {250, 250, 5, 255}};
  struct Case {
    uint8_t r, g, b;
    bool dither;
    uint8_t want;
  };
  const Case cases[] = {{104, 100, 100, false, 1}, {106, 100, 100, false, 2}, {0, 0, 0, false, 0},
                        {255, 255, 255, false, 3}, {100, 100, 100, true, 1},  {110, 100, 100, true, 2},
                        {250, 250, 5, true, 3},    {10, 20, 30, true, 0}};
  constexpr uint32_t kSide = 64;
  for (const Case& c : cases) {
    Bitmap image = rgbaImage(kSide, kSide);
    for (uint32_t y = 0; y < kSide; ++y)
      for (uint32_t x = 0; x < kSide; ++x) {
        uint8_t* px = image.row(y) + x * 4;
        px[0] = c.r, px[1] = c.g, px[2] = c.b, px[3] = 255;
      }
    std::vector<uint8_t> indices(kSide * kSide);
    remapToPalette(image, p.data(), unsigned(p.size()), -1, c.dither, indices.data());
    for (uint8_t i : indices)
      ASSERT_EQ(i, c.want) << int(c.r) << "," << int(c.g) << "," << int(c.b) << " dither " << c.dither;
  }
}

TEST(GifRemap, DitheringKeepsTheLocalMeanOfAGradient) {
  // A grey ramp on a palette of every 17th grey: diffusion must bring each
  // 8 x 8 block's mean closer to the source's than the nearest entry does.
  Palette p;
  for (int v = 0; v <= 255; v += 17)
    p.push_back({uint8_t(v), uint8_t(v), uint8_t(v), 255});
  constexpr uint32_t kWidth = 256, kHeight = 64;
  Bitmap image = rgbaImage(kWidth, kHeight);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint8_t* px = image.row(y) + x * 4;
      px[0] = px[1] = px[2] = uint8_t(x), px[3] = 255;
    }
  std::vector<uint8_t> indices(kWidth * kHeight);
  remapToPalette(image, p.data(), unsigned(p.size()), -1, true, indices.data());
  double worst = 0;
  for (uint32_t by = 8; by < kHeight; by += 8)  // past the first rows, where the error builds up
    for (uint32_t bx = 8; bx + 8 <= kWidth - 8; bx += 8) {
      double source = 0, mapped = 0;
      for (uint32_t y = by; y < by + 8; ++y)
        for (uint32_t x = bx; x < bx + 8; ++x) {
          source += x;
          mapped += p[indices[y * kWidth + x]].r;
        }
      worst = std::max(worst, std::abs(source - mapped) / 64);
    }
  // The nearest entry alone leaves blocks up to 4.5 levels off here;
  // 7/16-strength diffusion keeps them near 2.
  EXPECT_LT(worst, 3.0);
}

TEST(GifRemap, TheResultDoesNotDependOnHowManyCpus) {
  // Bands run on as many threads as there are CPUs; one CPU must give the
  // very same indices.
  constexpr uint32_t kWidth = 301, kHeight = 5 * kRemapBand + 17;
  Bitmap image = rgbaImage(kWidth, kHeight);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> noise(-20, 20);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint8_t* px = image.row(y) + x * 4;
      px[0] = uint8_t(std::clamp(int(x * 255 / kWidth) + noise(rng), 0, 255));
      px[1] = uint8_t(std::clamp(int(y * 255 / kHeight) + noise(rng), 0, 255));
      px[2] = uint8_t(std::clamp(128 + noise(rng), 0, 255));
      px[3] = (x + y) % 97 == 0 ? 0 : 255;
    }
  std::mt19937 paletteRng(5);
  Palette p = randomPalette(paletteRng, 64, 128, true);
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  for (bool dither : {false, true}) {
    std::vector<uint8_t> many(size_t(kWidth) * kHeight), one(many.size());
    remapToPalette(image, p.data(), unsigned(p.size()), 32, dither, many.data());
    cpu_set_t single;
    CPU_ZERO(&single);
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &all)) {
        CPU_SET(c, &single);
        break;
      }
    ASSERT_EQ(sched_setaffinity(0, sizeof single, &single), 0);
    remapToPalette(image, p.data(), unsigned(p.size()), 32, dither, one.data());
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_TRUE(many == one) << "dither " << dither;
  }
}

TEST(GifRemap, RefiningMovesEntriesToTheMeanOfTheirPixels) {
  Palette p = {{0, 0, 0, 0}, {50, 50, 50, 255}, {200, 200, 200, 255}, {128, 0, 255, 255}};
  // Pixels near entry 1 average 60,40,50; near entry 2 average 190,210,200;
  // none near entry 3; transparent pixels count for nothing.
  const std::vector<uint8_t> pixels = {56,  38,  50,  255, 64, 42, 50, 255, 180, 210, 200, 255,
                                       200, 210, 200, 255, 0,  0,  0,  0,   0,   0,   0,   0};
  refinePalette(pixels.data(), pixels.size() / 4, p.data(), unsigned(p.size()));
  const Palette want = {{0, 0, 0, 0}, {60, 40, 50, 255}, {190, 210, 200, 255}, {128, 0, 255, 255}};
  for (size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(p[i].r, want[i].r) << i;
    EXPECT_EQ(p[i].g, want[i].g) << i;
    EXPECT_EQ(p[i].b, want[i].b) << i;
    EXPECT_EQ(p[i].a, want[i].a) << i;
  }
}

}  // namespace
}  // namespace codecs::gif_pvt
