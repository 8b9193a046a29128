// Transforms: the fast matrix-shaper path gives what lcms2's own transform
// gives, in every byte order it takes; alpha passes through; the cache hands
// back the transform it made; several threads share one.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <thread>

#include "colour/Alpha.h"
#include "colour/Profile.h"
#include "colour/Transform.h"

namespace colour {
namespace {

// Checks colour transforms against lcms2 run directly on the same profile handles, or against a
// second route through the same transform. Test pixels come from this generator, whose fixed seeds
// make every run use the same bytes. Source and destination profiles go to transformFor with lcms2
// format codes, and the result is run through apply, rows or premultipliedRows. Those calls take a
// source and its stride in bytes, a destination and its stride, then the width in pixels and the
// row count. Comparisons with lcms2 allow a difference of one level, while comparisons between two
// routes of the transform itself must match exactly.
std::vector<uint8_t> Random(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v)
    b = uint8_t(gen());
  return v;
}

ProfileRef Wide() {
  // The white point comes first, then red, green and blue. Green at 0.21, 0.71 lies outside sRGB's
  // triangle, so converting to sRGB also produces values that must be clipped. The gamma is passed
  // as 1/2.2, about 0.4545, not as 2.2.
  const Chromaticities adobe{0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06};
  return Profile::fromGamma(1 / 2.2, &adobe);
}

TEST(TransformTest, TheFastPathMatchesLcms) {
  struct Pair {
    const char* what;
    // Held by value, so the profiles that Wide() returns stay alive for the whole loop.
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
    // Built from the same two handles with the same 8-bit layout, so a difference can only come
    // from how the conversion is calculated.
    cmsHTRANSFORM reference =
        cmsCreateTransform(p.from->handle(), TYPE_RGB_8, p.to->handle(), TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    std::vector<uint8_t> want(n * 3), got(n * 3);
    cmsDoTransform(reference, in.data(), want.data(), cmsUInt32Number(n));
    cmsDeleteTransform(reference);
    TransformRef t = transformFor(*p.from, *p.to, TYPE_RGB_8, TYPE_RGB_8);
    ASSERT_TRUE(t);
    // The 20000 pixels go in as a single row, so both strides are 60000 bytes.
    t->apply(in.data(), n * 3, got.data(), n * 3, uint32_t(n), 1);
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i)
      worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
    // One level of difference is allowed for rounding in 8 bits. The largest error over all
    // samples is checked, so a single bad value fails the pair.
    EXPECT_LE(worst, 1);
  }
}

TEST(TransformTest, EveryByteOrderPutsTheSamplesRight) {
  // Red, green, blue and alpha at their places for each format: the
  // conversion of pure channels keeps them apart and alpha where it was.
  struct Format {
    const char* what;
    uint32_t format;
    // Byte offsets of the channels within a pixel, with a = -1 where there is no alpha, and the
    // pixel's size in bytes. In ABGR, for example, red is the last byte, at offset 3.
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
    // 99 is neither 0 nor 255, so an alpha that was cleared, or filled as opaque, would show.
    if (f.a >= 0) px[size_t(f.a)] = 99;
    // Source and destination are the same pixel, so this also covers conversion in place.
    t->apply(px.data(), px.size(), px.data(), px.size(), 1, 1);
    // 64 / 255 is 0.251 linear. The sRGB curve gives 1.055 * 0.251^(1/2.4) - 0.055 = 0.538, which
    // is 137 of 255.
    EXPECT_NEAR(px[size_t(f.r)], 137, 1);
    EXPECT_EQ(px[size_t(f.g)], 0);
    EXPECT_EQ(px[size_t(f.b)], 0);
    if (f.a >= 0) {
      EXPECT_EQ(px[size_t(f.a)], 99);
    }
  }
}

// An RGB profile lcms2 must go through its pipelines for: curves and a
// matrix as A2B0 and B2A0 tables, no matrix-shaper tags.
ProfileRef TableBased() {
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p, 4.3);
  cmsSetDeviceClass(p, cmsSigDisplayClass);
  cmsSetColorSpace(p, cmsSigRgbData);
  cmsSetPCS(p, cmsSigXYZData);
  cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  // Rows give X, Y and Z; columns take red, green and blue. The rows add up to 0.95, 1.00 and
  // 0.82, so full white lands close to the D50 white of 0.9642, 1 and 0.8249.
  const double toXYZ[9] = {0.45, 0.35, 0.15, 0.23, 0.70, 0.07, 0.02, 0.10, 0.70};
  cmsMAT3 m, inverse;
  // Index i maps to row i / 3 and column i % 3: toXYZ[5], 0.07, becomes row 1, column 2.
  for (int i = 0; i < 9; ++i)
    m.v[i / 3].n[i % 3] = toXYZ[i];
  // B2A0 has to undo A2B0, so it takes the inverse matrix. The call fails if the matrix is
  // singular.
  EXPECT_TRUE(_cmsMAT3inverse(&m, &inverse));
  double fromXYZ[9];
  for (int i = 0; i < 9; ++i)
    fromXYZ[i] = inverse.v[i / 3].n[i % 3];
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* reverse = cmsReverseToneCurve(gamma);
  cmsToneCurve* forward[3] = {gamma, gamma, gamma};
  cmsToneCurve* backward[3] = {reverse, reverse, reverse};
  cmsPipeline* a2b = cmsPipelineAlloc(nullptr, 3, 3);
  // The shapes the table tags hold: curves, matrix, curves.
  cmsPipelineInsertStage(a2b, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, forward));
  cmsPipelineInsertStage(a2b, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, toXYZ, nullptr));
  // With null curves lcms2 makes identity curves, so this stage changes no values and is there to
  // complete the shape.
  cmsPipelineInsertStage(a2b, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsPipeline* b2a = cmsPipelineAlloc(nullptr, 3, 3);
  // The reverse direction mirrors the first: XYZ goes through the inverse matrix to linear RGB,
  // and only then through the reversed gamma. Applying the curves before the matrix would not undo
  // a2b.
  cmsPipelineInsertStage(b2a, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
  cmsPipelineInsertStage(b2a, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, fromXYZ, nullptr));
  cmsPipelineInsertStage(b2a, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, backward));
  // lcms2 stores its own copy of the pipeline, so both pipelines and the curves remain ours to
  // free below.
  cmsWriteTag(p, cmsSigAToB0Tag, a2b);
  cmsWriteTag(p, cmsSigBToA0Tag, b2a);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(p, nullptr, &size);
  std::vector<uint8_t> icc(size);
  cmsSaveProfileToMem(p, icc.data(), &size);
  cmsPipelineFree(a2b);
  cmsPipelineFree(b2a);
  cmsFreeToneCurve(gamma);
  cmsFreeToneCurve(reverse);
  cmsCloseProfile(p);
  // Read back from the saved bytes, so the handle above can be closed first. Should fromICC refuse
  // them, the null reference is caught by the caller's first assertion.
  return Profile::fromICC(icc);
}

// Premultiplied pixels convert as their straight colour does: divided out,
// through lcms2's own transform, multiplied again; alpha 255 exactly as
// straight colour, alpha 0 as zeros. Straight pixels into premultiplied
// ones are converted and multiplied. In every order with alpha, with the
// edge values of alpha and colours up to the alpha.
void ExpectPremultipliedAsStraight(const ProfileRef& wide) {
  ASSERT_TRUE(wide);
  struct Format {
    const char* what;
    uint32_t format;
    int r, g, b, a;
  };
  const Format formats[] = {
      {"RGBA", TYPE_RGBA_8, 0, 1, 2, 3},
      {"BGRA", TYPE_BGRA_8, 2, 1, 0, 3},
      {"ARGB", TYPE_ARGB_8, 1, 2, 3, 0},
      {"ABGR", TYPE_ABGR_8, 3, 2, 1, 0},
  };
  cmsHTRANSFORM reference = cmsCreateTransform(wide->handle(), TYPE_RGB_8, Profile::sRGB()->handle(),
                                               TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  ASSERT_NE(reference, nullptr);
  // 0 and 255 are the special cases. At 1 and 2 a stored sample has just two or three possible
  // values, so dividing out the alpha magnifies rounding the most; 127 and 128 sit on either side
  // of the middle.
  const uint8_t alphas[] = {0, 1, 2, 127, 128, 254, 255};
  const size_t perAlpha = 3000;
  // Drawn once, so every byte order and alpha starts from the same colours.
  const std::vector<uint8_t> colours = Random(perAlpha * 3, 23);
  for (const Format& f : formats) {
    SCOPED_TRACE(f.what);
    TransformRef t = transformFor(*wide, *Profile::sRGB(), f.format, f.format);
    ASSERT_TRUE(t);
    for (uint8_t a : alphas) {
      SCOPED_TRACE(int(a));
      std::vector<uint8_t> in(perAlpha * 4), straight(perAlpha * 3), want(perAlpha * 3);
      for (size_t i = 0; i < perAlpha; ++i) {
        uint8_t* px = &in[i * 4];
        const int places[3] = {f.r, f.g, f.b};
        for (int c = 0; c < 3; ++c) {
          // A premultiplied sample is at most its alpha.
          px[places[c]] = uint8_t(colours[i * 3 + size_t(c)] % (unsigned(a) + 1));
          // The reference gets the colour with its alpha divided out. At alpha 1 the stored sample
          // is 0 or 1, standing for straight 0 or 255.
          straight[i * 3 + size_t(c)] = UnpremultiplyComponent(px[places[c]], a);
        }
        px[f.a] = a;
      }
      // The reference works on plain RGB triples. The byte order of f therefore has no part in the
      // expected values and is applied only when reading got.
      cmsDoTransform(reference, straight.data(), want.data(), cmsUInt32Number(perAlpha));
      std::vector<uint8_t> got(in.size());
      t->premultipliedRows(in.data(), in.size(), got.data(), got.size(), uint32_t(perAlpha), 1,
                           Transform::Input::premultiplied);
      int worst = 0;
      for (size_t i = 0; i < perAlpha; ++i) {
        const uint8_t* px = &got[i * 4];
        ASSERT_EQ(px[f.a], a);
        const int places[3] = {f.r, f.g, f.b};
        for (int c = 0; c < 3; ++c) {
          // The straight result is scaled by alpha: a converted 200 at alpha 128 is expected as
          // 100.
          const int expected = MulDiv255(want[i * 3 + size_t(c)], a);
          if (a == 0) {
            // Checked exactly, since the tolerance of 1 below would accept a colour sample of 1
            // under alpha 0, which is more than its alpha.
            ASSERT_EQ(px[places[c]], 0);
          }
          worst = std::max(worst, std::abs(int(px[places[c]]) - expected));
        }
      }
      EXPECT_LE(worst, 1);
      // At full alpha, dividing and multiplying change nothing, so both calls must agree byte for
      // byte, not just within one level.
      if (a == 255) {
        std::vector<uint8_t> plain(in.size());
        t->rows(in.data(), in.size(), plain.data(), plain.size(), uint32_t(perAlpha), 1);
        EXPECT_EQ(got, plain);
      }
      // Straight colour in: converted as it is, then multiplied.
      for (size_t i = 0; i < perAlpha; ++i) {
        // Only the colour bytes of in are replaced; the alpha written earlier stays. Samples may
        // now exceed their alpha, which is valid for straight colour.
        const int places[3] = {f.r, f.g, f.b};
        for (int c = 0; c < 3; ++c)
          in[i * 4 + size_t(places[c])] = colours[i * 3 + size_t(c)];
      }
      cmsDoTransform(reference, colours.data(), want.data(), cmsUInt32Number(perAlpha));
      t->premultipliedRows(in.data(), in.size(), got.data(), got.size(), uint32_t(perAlpha), 1,
                           Transform::Input::straight);
      worst = 0;
      for (size_t i = 0; i < perAlpha; ++i) {
        const uint8_t* px = &got[i * 4];
        ASSERT_EQ(px[f.a], a);
        const int places[3] = {f.r, f.g, f.b};
        for (int c = 0; c < 3; ++c)
          worst = std::max(worst, std::abs(int(px[places[c]]) - int(MulDiv255(want[i * 3 + size_t(c)], a))));
      }
      EXPECT_LE(worst, 1) << "from straight colour";
    }
  }
  cmsDeleteTransform(reference);
}

TEST(TransformTest, PremultipliedPixelsConvertAsTheirStraightColour) {
  {
    SCOPED_TRACE("matrix-shaper");
    ExpectPremultipliedAsStraight(Wide());
  }
  {
    SCOPED_TRACE("tables, through lcms2");
    ExpectPremultipliedAsStraight(TableBased());
  }
}

// A block of many rows gives the bytes that rows one at a time give,
// straight and premultiplied, and in place.
TEST(TransformTest, LargeBlocksWriteWhatSmallOnesWrite) {
  // A call for the whole image writes 480000 bytes, while a single row is 1200.
  const uint32_t w = 300, h = 400;  // 120000 pixels in one call
  std::vector<uint8_t> in = Random(size_t(w) * h * 4, 31);
  for (size_t i = 0; i < in.size(); i += 4) {
    // i advances by 4, so pixel 0 gets alpha 0, pixel 1 (i = 4) gets 255 and pixel 3 (i = 12) gets
    // 200. The mix puts transparent, partly covered and opaque pixels next to each other within a
    // row.
    in[i + 3] = uint8_t(i % 5 == 0 ? 0 : i % 3 == 0 ? 200 : 255);
    // Keeps each sample within its alpha: % 1 gives 0 at alpha 0, % 201 gives at most 200, and %
    // 256 leaves opaque pixels as they were. The same data is then valid as both premultiplied and
    // straight input.
    for (int c = 0; c < 3; ++c)
      in[i + size_t(c)] = uint8_t(in[i + size_t(c)] % (in[i + 3] + 1u));
  }
  TransformRef t = transformFor(*Profile::genericRGB(), *Profile::sRGB(), TYPE_RGBA_8, TYPE_BGRA_8);
  ASSERT_TRUE(t);
  for (bool premultiplied : {false, true}) {
    SCOPED_TRACE(premultiplied ? "premultiplied" : "straight");
    const auto convert = [&](const uint8_t* from, uint8_t* to, uint32_t rows) {
      if (premultiplied)
        t->premultipliedRows(from, w * 4, to, w * 4, w, rows, Transform::Input::premultiplied);
      else
        t->rows(from, w * 4, to, w * 4, w, rows);
    };
    std::vector<uint8_t> whole(in.size()), small(in.size());
    convert(in.data(), whole.data(), h);
    // The same image as 400 calls of one row each, at the same offsets as in the single call.
    for (uint32_t y = 0; y < h; ++y)
      convert(in.data() + size_t(y) * w * 4, small.data() + size_t(y) * w * 4, 1);
    EXPECT_EQ(whole, small);
  }
  // In place (the same format in and out).
  TransformRef same = transformFor(*Profile::genericRGB(), *Profile::sRGB(), TYPE_BGRA_8, TYPE_BGRA_8);
  ASSERT_TRUE(same);
  std::vector<uint8_t> copied(in.size()), inPlace;
  for (Transform::Input input : {Transform::Input::premultiplied, Transform::Input::straight}) {
    same->premultipliedRows(in.data(), w * 4, copied.data(), w * 4, w, h, input);
    // Restored for each input kind, because the conversion below overwrites its own source.
    inPlace = in;
    same->premultipliedRows(inPlace.data(), w * 4, inPlace.data(), w * 4, w, h, input);
    EXPECT_EQ(inPlace, copied);
  }
}

// The pixel loop converts four pixels at a time and the ends of a row one
// by one: a whole row, written at an address of no particular alignment
// and in place, gives the bytes of one call per pixel, for every pair of
// byte orders, every alpha edge value and each way of treating alpha.
TEST(TransformTest, FourPixelsAtOnceGiveWhatOnePixelGives) {
  const uint32_t formats[] = {TYPE_RGBA_8, TYPE_BGRA_8, TYPE_ARGB_8, TYPE_ABGR_8};
  const int alphaPlace[] = {3, 3, 0, 0};
  const uint8_t alphas[] = {0, 1, 2, 127, 128, 254, 255, 255, 255};
  // Groups of four with alphas in every place of a group, then a group all
  // opaque and one all clear (each taken at once), and a tail.
  const uint32_t w = 4 * 9 + 8 + 3;
  const auto alphaAt = [&](uint32_t x) -> uint8_t {
    if (x >= 36 && x < 44) return x < 40 ? 255 : 0;
    return alphas[x % std::size(alphas)];
  };
  const std::vector<uint8_t> colours = Random(size_t(w) * 4, 41);
  enum class Way { rows, premultiplied, straight };
  for (size_t i = 0; i < std::size(formats); ++i) {
    std::vector<uint8_t> in(size_t(w) * 4);
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t a = alphaAt(x);
      for (int c = 0; c < 4; ++c)
        in[x * 4 + uint32_t(c)] = c == alphaPlace[i] ? a : colours[x * 4 + uint32_t(c)];
    }
    for (size_t o = 0; o < std::size(formats); ++o) {
      SCOPED_TRACE(testing::Message() << "formats " << i << " -> " << o);
      TransformRef t = transformFor(*Wide(), *Profile::sRGB(), formats[i], formats[o]);
      ASSERT_TRUE(t);
      for (Way way : {Way::rows, Way::premultiplied, Way::straight}) {
        SCOPED_TRACE(int(way));
        const auto convert = [&](const uint8_t* from, uint8_t* to, uint32_t width) {
          if (way == Way::rows)
            t->rows(from, width * 4, to, width * 4, width, 1);
          else
            t->premultipliedRows(
                from, width * 4, to, width * 4, width, 1,
                way == Way::straight ? Transform::Input::straight : Transform::Input::premultiplied);
        };
        std::vector<uint8_t> single(in.size());
        for (uint32_t x = 0; x < w; ++x)
          convert(&in[x * 4], &single[x * 4], 1);
        // Four bytes in: no row of a real image need start on 16.
        std::vector<uint8_t> shifted(in.size() + 8);
        convert(in.data(), shifted.data() + 4, w);
        EXPECT_TRUE(std::equal(single.begin(), single.end(), shifted.begin() + 4));
        if (o == i) {
          std::vector<uint8_t> inPlace = in;
          convert(inPlace.data(), inPlace.data(), w);
          EXPECT_EQ(inPlace, single);
        }
      }
    }
  }
}

TEST(TransformTest, TheCacheKeepsWhatItMade) {
  const ProfileRef wide = Wide();
  TransformRef first = transformFor(*wide, *Profile::sRGB(), TYPE_RGB_8, TYPE_BGRA_8);
  // Read after the first request, so only the change matters and transforms made by other tests do
  // not disturb the check.
  const uint64_t made = transformsMade();
  TransformRef second = transformFor(*wide, *Profile::sRGB(), TYPE_RGB_8, TYPE_BGRA_8);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(transformsMade(), made);
  // Differs from the first request only in the destination format, so that format must be part of
  // what the cache looks up.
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
  // The result of rows is the yardstick: apply must give the same bytes for the same image, even
  // with four callers at once.
  t->rows(in.data(), w * 3, once.data(), w * 3, w, h);
  // All four buffers exist before a thread starts, so the vector does not move them while their
  // addresses are in use. Each thread writes to its own buffer and shares just the input and the
  // transform.
  std::vector<std::vector<uint8_t>> outs(4, std::vector<uint8_t>(in.size()));
  std::vector<std::thread> threads;
  for (auto& out : outs)
    threads.emplace_back([&, o = &out] { t->apply(in.data(), w * 3, o->data(), w * 3, w, h); });
  // Joined before comparing, so that every write is finished and no thread outlives the locals it
  // refers to.
  for (std::thread& th : threads)
    th.join();
  for (const auto& out : outs)
    EXPECT_EQ(out, once);
}

TEST(TransformTest, CmykGoesThroughLcms) {
  TransformRef t = transformFor(*Profile::genericCMYK(), *Profile::sRGB(), TYPE_CMYK_8, TYPE_RGB_8);
  ASSERT_TRUE(t);
  // In TYPE_CMYK_8 zero means no ink, so the result should be near white; inverted ink values
  // would come out dark. The bounds are loose because genericCMYK may come from a file on the
  // machine, and paper white differs between profiles.
  const uint8_t paper[4] = {0, 0, 0, 0};
  uint8_t rgb[3];
  t->apply(paper, 4, rgb, 3, 1, 1);
  EXPECT_GT(rgb[0], 230);
  EXPECT_GT(rgb[1], 230);
  EXPECT_GT(rgb[2], 230);
}

}  // namespace
}  // namespace colour
