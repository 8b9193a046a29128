// Transforms: the fast matrix-shaper path gives what lcms2's own transform
// gives, in every byte order it takes; alpha passes through; the cache hands
// back the transform it made; several threads share one.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <random>
#include <thread>

#include "colour/Profile.h"
#include "colour/Transform.h"

namespace colour {
namespace {

std::vector<uint8_t> Random(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v)
    b = uint8_t(gen());
  return v;
}

ProfileRef Wide() {
  const Chromaticities adobe{0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
  return Profile::fromGamma(1 / 2.2, &adobe);
}

TEST(TransformTest, TheFastPathMatchesLcms) {
  struct Pair {
    const char* what;
    ProfileRef from, to;
  };
  const Pair pairs[] = {
      {"generic RGB to sRGB", Profile::genericRGB(), Profile::sRGB()},
      {"linear to sRGB", Profile::linearRGB(), Profile::sRGB()},
      {"sRGB to wide gamut", Profile::sRGB(), Wide()},
      {"wide gamut to sRGB", Wide(), Profile::sRGB()},
      {"grey 2.2 as RGB to sRGB", Profile::grey22()->asRGB(), Profile::sRGB()},
  };
  const size_t n = 20000;
  const std::vector<uint8_t> in = Random(n * 3, 11);
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.what);
    ASSERT_TRUE(p.from && p.to);
    cmsHTRANSFORM reference =
        cmsCreateTransform(p.from->handle(), TYPE_RGB_8, p.to->handle(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    std::vector<uint8_t> want(n * 3), got(n * 3);
    cmsDoTransform(reference, in.data(), want.data(), cmsUInt32Number(n));
    cmsDeleteTransform(reference);
    TransformRef t = transformFor(*p.from, *p.to, TYPE_RGB_8, TYPE_RGB_8);
    ASSERT_TRUE(t);
    t->apply(in.data(), n * 3, got.data(), n * 3, uint32_t(n), 1);
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i)
      worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
    EXPECT_LE(worst, 1);
  }
}

TEST(TransformTest, EveryByteOrderPutsTheSamplesRight) {
  // Red, green, blue and alpha at their places for each format: the
  // conversion of pure channels keeps them apart and alpha where it was.
  struct Format {
    const char* what;
    uint32_t format;
    int r, g, b, a, size;
  };
  const Format formats[] = {
      {"RGB", TYPE_RGB_8, 0, 1, 2, -1, 3},  {"BGR", TYPE_BGR_8, 2, 1, 0, -1, 3},
      {"RGBA", TYPE_RGBA_8, 0, 1, 2, 3, 4}, {"BGRA", TYPE_BGRA_8, 2, 1, 0, 3, 4},
      {"ARGB", TYPE_ARGB_8, 1, 2, 3, 0, 4}, {"ABGR", TYPE_ABGR_8, 3, 2, 1, 0, 4},
  };
  const ProfileRef& from = Profile::linearRGB();
  const ProfileRef& to = Profile::sRGB();
  for (const Format& f : formats) {
    SCOPED_TRACE(f.what);
    TransformRef t = transformFor(*from, *to, f.format, f.format);
    ASSERT_TRUE(t);
    std::vector<uint8_t> px(size_t(f.size), 0);
    px[size_t(f.r)] = 64;  // linear 0.25 red
    if (f.a >= 0) px[size_t(f.a)] = 99;
    t->apply(px.data(), px.size(), px.data(), px.size(), 1, 1);
    EXPECT_NEAR(px[size_t(f.r)], 137, 1);
    EXPECT_EQ(px[size_t(f.g)], 0);
    EXPECT_EQ(px[size_t(f.b)], 0);
    if (f.a >= 0) {
      EXPECT_EQ(px[size_t(f.a)], 99);
    }
  }
}

TEST(TransformTest, TheCacheKeepsWhatItMade) {
  const ProfileRef wide = Wide();
  TransformRef first = transformFor(*wide, *Profile::sRGB(), TYPE_RGB_8, TYPE_BGRA_8);
  const uint64_t made = transformsMade();
  TransformRef second = transformFor(*wide, *Profile::sRGB(), TYPE_RGB_8, TYPE_BGRA_8);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(transformsMade(), made);
  TransformRef other = transformFor(*wide, *Profile::sRGB(), TYPE_RGB_8, TYPE_RGB_8);
  EXPECT_NE(other.get(), first.get());
  // A format that does not fit the profile's model is refused.
  EXPECT_EQ(transformFor(*wide, *Profile::sRGB(), TYPE_CMYK_8, TYPE_RGB_8), nullptr);
}

TEST(TransformTest, LargeImagesConvertAlikeInBandsAndThreads) {
  // Large enough for bands; four threads at once on one transform.
  const uint32_t w = 1500, h = 800;
  const std::vector<uint8_t> in = Random(size_t(w) * h * 3, 5);
  TransformRef t = transformFor(*Profile::genericRGB(), *Profile::sRGB(), TYPE_RGB_8, TYPE_RGB_8);
  ASSERT_TRUE(t);
  std::vector<uint8_t> once(in.size());
  t->rows(in.data(), w * 3, once.data(), w * 3, w, h);
  std::vector<std::vector<uint8_t>> outs(4, std::vector<uint8_t>(in.size()));
  std::vector<std::thread> threads;
  for (auto& out : outs)
    threads.emplace_back([&, o = &out] { t->apply(in.data(), w * 3, o->data(), w * 3, w, h); });
  for (std::thread& th : threads)
    th.join();
  for (const auto& out : outs)
    EXPECT_EQ(out, once);
}

TEST(TransformTest, CmykGoesThroughLcms) {
  TransformRef t = transformFor(*Profile::genericCMYK(), *Profile::sRGB(), TYPE_CMYK_8, TYPE_RGB_8);
  ASSERT_TRUE(t);
  const uint8_t paper[4] = {0, 0, 0, 0};
  uint8_t rgb[3];
  t->apply(paper, 4, rgb, 3, 1, 1);
  EXPECT_GT(rgb[0], 230);
  EXPECT_GT(rgb[1], 230);
  EXPECT_GT(rgb[2], 230);
}

}  // namespace
}  // namespace colour
