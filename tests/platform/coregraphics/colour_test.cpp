// Colour spaces and draw-time conversion: spaces compare by profile, an
// image of another space draws as lcms2 converts it, and one of the
// context's own space draws bit for bit.
#include <lcms2.h>

#include <Foundation/NSData.h>

#include <algorithm>
#include <random>

#include "GraphicsTestSupport.h"
#include "colour/Profile.h"
#include "colour/Transform.h"
#include "coregraphics/ColorTransform.h"
#include "coregraphics/ReusedBuffer.h"

namespace gfx {
namespace {

// Fixture for the colour tests. Each test gets its own instance, so the pool lives exactly as long
// as one test body.
class ColourTest : public ::testing::Test {
 protected:
  AutoreleasePoolScope pool_;
};

// The Create call hands over a reference, which adopt takes without retaining again, so callers
// must not release the space themselves.
NSRef<CGColorSpace> Named(CFStringRef name) {
  return NSRef<CGColorSpace>::adopt(CGColorSpaceCreateWithName(name));
}

// Gives a null reference when the bytes are rejected as a profile, so callers check the result
// before using it. The local hold on the data ends on return, so the space must keep or copy what
// it needs.
NSRef<CGColorSpace> FromICC(const std::vector<uint8_t>& icc) {
  NSRef<NSData> data = NSRef<NSData>::adopt(NSData::alloc()->initWithBytes(icc.data(), icc.size()));
  return NSRef<CGColorSpace>::adopt(CGColorSpaceCreateWithICCData(data.get()));
}

// A wide-gamut RGB profile (Adobe RGB's primaries, gamma 2.2), made here.
std::vector<uint8_t> WideGamutProfile() {
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  // One curve serves all three channels, so it is freed once. The profile keeps its own copy,
  // which is why freeing it before saving is fine.
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(gamma);
  cmsUInt32Number length = 0;
  // Called with no buffer, this only reports the size needed; the second call writes the bytes
  // into a vector of that length.
  cmsSaveProfileToMem(h, nullptr, &length);
  std::vector<uint8_t> bytes(length);
  cmsSaveProfileToMem(h, bytes.data(), &length);
  cmsCloseProfile(h);
  return bytes;
}

// The same seed gives the same bytes on every run, so a failure can be repeated and two calls with
// one seed can stand for one image.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v)
    b = uint8_t(gen());
  return v;
}

// The context's pixels, bytes A, R, G, B per pixel.
std::vector<uint8_t> Pixels(CGContextRef c) {
  // Copies whole rows, padding included. Tests that index the result as w * 4 bytes a row
  // therefore rely on the context's rows having no padding.
  const auto* p = static_cast<const uint8_t*>(CGBitmapContextGetData(c));
  return {p, p + CGBitmapContextGetBytesPerRow(c) * CGBitmapContextGetHeight(c)};
}

TEST_F(ColourTest, SpacesAreEqualWhenTheirProfilesAre) {
  NSRef<CGColorSpace> srgb = Named(kCGColorSpaceSRGB);
  NSRef<NSData> icc = NSRef<NSData>::adopt(CGColorSpaceCopyICCData(srgb.get()));
  ASSERT_TRUE(icc);
  // This space is built from the first one's exported profile, so equality has to come from the
  // profile's content. Equal objects must also hash alike, or they would fail as dictionary keys.
  NSRef<CGColorSpace> srgbFromData = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateWithICCData(icc.get()));
  ASSERT_TRUE(srgbFromData);
  EXPECT_TRUE(srgb->isEqual(srgbFromData.get()));
  EXPECT_EQ(srgb->hash(), srgbFromData->hash());

  struct Apart {
    const char* what;
    CGColorSpaceRef a, b;
  };
  NSRef<CGColorSpace> generic = Named(kCGColorSpaceGenericRGB), linear = Named(kCGColorSpaceGenericRGBLinear),
                      grey = Named(kCGColorSpaceGenericGray),
                      grey22 = Named(kCGColorSpaceGenericGrayGamma2_2);
  const Apart apart[] = {
      {"sRGB and generic RGB", srgb.get(), generic.get()},
      {"sRGB and linear RGB", srgb.get(), linear.get()},
      {"sRGB and device RGB", srgb.get(), Rgb().get()},
      {"generic grey and gamma 2.2", grey.get(), grey22.get()},
      {"device grey and RGB", Grey().get(), Rgb().get()},
  };
  // Each pair is compared in both directions, since an equality that held one way only would break
  // lookups that depend on the order of the operands.
  for (const Apart& k : apart) {
    SCOPED_TRACE(k.what);
    EXPECT_FALSE(k.a->isEqual(k.b));
    EXPECT_FALSE(k.b->isEqual(k.a));
  }
  EXPECT_TRUE(Rgb()->isEqual(Rgb().get()));
}

TEST_F(ColourTest, NamedAndDataSpacesHaveTheirModels) {
  NSRef<CGColorSpace> cmyk = Named(kCGColorSpaceGenericCMYK);
  ASSERT_TRUE(cmyk);
  EXPECT_EQ(CGColorSpaceGetModel(cmyk.get()), kCGColorSpaceModelCMYK);
  EXPECT_EQ(CGColorSpaceGetNumberOfComponents(cmyk.get()), 4u);
  EXPECT_EQ(CGColorSpaceGetModel(NSRef<CGColorSpace>::adopt(CGColorSpaceCreateDeviceCMYK()).get()),
            kCGColorSpaceModelCMYK);
  // Device RGB carries no profile to export, so null is the right answer here and not a failure.
  EXPECT_EQ(CGColorSpaceCopyICCData(Rgb().get()), nullptr);
  NSRef<CGColorSpace> wide = FromICC(WideGamutProfile());
  ASSERT_TRUE(wide);
  EXPECT_EQ(CGColorSpaceGetModel(wide.get()), kCGColorSpaceModelRGB);
  EXPECT_EQ(FromICC({1, 2, 3}), nullptr);
  EXPECT_EQ(CGColorSpaceCreateWithICCData(nullptr), nullptr);
  // A profile cut short is no profile.
  std::vector<uint8_t> cut = WideGamutProfile();
  // The first half still holds an intact header whose size field states the full length, so a
  // reader that looked only at the header's signature would accept it.
  cut.resize(cut.size() / 2);
  EXPECT_EQ(FromICC(cut), nullptr);
}

// One way of storing the source image. At most one of premultiply and straight is set; with
// neither, every pixel gets alpha 255.
struct Drawn {
  const char* what;
  CGBitmapInfo info;
  bool premultiply;
  bool little;            // the image's bytes are B, G, R, A
  bool straight = false;  // alpha of every value, the colour not multiplied by it
};

TEST_F(ColourTest, AWideGamutImageDrawsAsLcmsConvertsIt) {
  const std::vector<uint8_t> icc = WideGamutProfile();
  NSRef<CGColorSpace> wide = FromICC(icc);
  ASSERT_TRUE(wide);
  const size_t w = 37, h = 23;
  const Drawn cases[] = {
      {"opaque", kCGImageAlphaNoneSkipFirst, false, false},
      {"alpha", kCGImageAlphaPremultipliedFirst, true, false},
      {"alpha, native order", kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, true, true},
      {"straight alpha", kCGImageAlphaFirst, false, false, true},
      {"straight alpha, native order", kCGImageAlphaFirst | kCGBitmapByteOrder32Little, false, true, true},
  };
  cmsHPROFILE in = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
  cmsHPROFILE out = cmsCreate_sRGBProfile();
  // The reference works on bare three-byte RGB, so alpha stays out of lcms and the test does the
  // multiplying and dividing itself.
  cmsHTRANSFORM reference = cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  for (const Drawn& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<uint8_t> bytes = RandomBytes(w * h * 4, 7);
    for (size_t i = 0; i < bytes.size(); i += 4) {
      // A, R, G, B; alpha kept high enough that unpremultiplying is exact
      // to a level.
      if (k.straight) {
        // Pixels cycle by sevens: the first has alpha 0, the second 1, the third 254, and the
        // other four keep their random alpha. Colour is left alone, so it may exceed alpha, which
        // is valid only for straight alpha.
        bytes[i] = uint8_t(i / 4 % 7 == 0 ? 0 : i / 4 % 7 == 1 ? 1 : i / 4 % 7 == 2 ? 254 : bytes[i]);
        continue;
      }
      // The remainder keeps alpha within 240 to 255. Colour 200 at alpha 240 is stored as 200 *
      // 240 / 255 = 188, and the division below gives (188 * 255 + 120) / 240 = 200 again.
      bytes[i] = k.premultiply ? uint8_t(255 - bytes[i] % 16) : 255;
      for (int c = 1; c < 4; ++c)
        bytes[i + c] = uint8_t(bytes[i + c] * bytes[i] / 255);
    }
    // The original stays in A, R, G, B order for the comparison; only this copy is reversed pixel
    // by pixel for the little-endian layouts.
    std::vector<uint8_t> stored = bytes;
    if (k.little)
      for (size_t i = 0; i < stored.size(); i += 4)
        std::reverse(stored.begin() + long(i), stored.begin() + long(i) + 4);
    Image image = MakeImage(w, h, 8, 32, w * 4, wide.get(), k.info, stored);
    ASSERT_TRUE(image);
    // Null selects device RGB. Both destinations are held to the same sRGB reference, so device
    // RGB must convert as sRGB does even though the two spaces do not compare equal.
    for (CFStringRef into : {CFStringRef(nullptr), kCGColorSpaceSRGB}) {
      NSRef<CGColorSpace> space = into ? Named(into) : Rgb();
      Context c = Context::adopt(
          CGBitmapContextCreate(nullptr, w, h, 8, 0, space.get(), kCGImageAlphaPremultipliedFirst));
      // Copy mode replaces the destination, alpha included, so what is read back is the converted
      // pixel with nothing blended in.
      CGContextSetBlendMode(c.get(), kCGBlendModeCopy);
      CGContextDrawImage(c.get(), CGRectMake(0, 0, w, h), image.get());
      EXPECT_TRUE(QRXContextReceivedConvertedColour(c.get()));
      const std::vector<uint8_t> got = Pixels(c.get());
      int worst = 0;
      for (size_t i = 0; i < bytes.size(); i += 4) {
        const unsigned a = bytes[i];
        uint8_t straight[3], expected[3];
        // Only the layouts that are not straight divide by alpha, and theirs is at least 240, so
        // the zero alphas of the straight cases never reach the division.
        for (int ch = 0; ch < 3; ++ch)
          straight[ch] = k.straight ? bytes[i + 1 + ch]
                                    : uint8_t(std::min(255u, (bytes[i + 1 + ch] * 255u + a / 2) / a));
        cmsDoTransform(reference, straight, expected, 1);
        EXPECT_EQ(got[i], a);
        // Straight cases are compared in multiplied form because low alpha cannot be undone: at
        // alpha 1 a converted 200 is kept as (200 + 127) / 255 = 1, and at alpha 0 every colour
        // becomes 0.
        if (k.straight) {
          // Converted, then multiplied by alpha as the context keeps it.
          for (int ch = 0; ch < 3; ++ch)
            worst = std::max(worst, std::abs(int(got[i + 1 + ch]) - int((expected[ch] * a + 127) / 255)));
          continue;
        }
        for (int ch = 0; ch < 3; ++ch) {
          const unsigned gotStraight = (got[i + 1 + ch] * 255u + a / 2) / a;
          worst = std::max(worst, std::abs(int(gotStraight) - int(expected[ch])));
        }
      }
      // Premultiplied pixels are rounded to 8 bits both before and after conversion, so they are
      // allowed one level more than the others.
      EXPECT_LE(worst, k.premultiply ? 2 : 1);
    }
  }
  cmsDeleteTransform(reference);
  cmsCloseProfile(in);
  cmsCloseProfile(out);
}

TEST_F(ColourTest, ImagesOfTheContextsSpaceDrawBitForBit) {
  const size_t w = 19, h = 11;
  std::vector<uint8_t> bytes = RandomBytes(w * h * 4, 3);
  // Full alpha makes the random colours valid premultiplied values, as none can exceed 255.
  for (size_t i = 0; i < bytes.size(); i += 4)
    bytes[i] = 255;
  struct Case {
    const char* what;
    NSRef<CGColorSpace> image, context;
  };
  // The last pair parses the profile twice, so the two spaces must be recognised as the same by
  // content.
  const Case cases[] = {
      {"untagged into device RGB", Rgb(), Rgb()},
      {"sRGB into device RGB", Named(kCGColorSpaceSRGB), Rgb()},
      {"untagged into sRGB", Rgb(), Named(kCGColorSpaceSRGB)},
      {"wide gamut into itself", FromICC(WideGamutProfile()), FromICC(WideGamutProfile())},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Image image = MakeImage(w, h, 8, 32, w * 4, k.image.get(), kCGImageAlphaPremultipliedFirst, bytes);
    Context c = Context::adopt(
        CGBitmapContextCreate(nullptr, w, h, 8, 0, k.context.get(), kCGImageAlphaPremultipliedFirst));
    // An unchanged count shows that no transform was built. One kept from an earlier draw would
    // not raise it, so the context's conversion flag is checked as well.
    const uint64_t made = colour::transformsMade();
    CGContextSetBlendMode(c.get(), kCGBlendModeCopy);
    CGContextDrawImage(c.get(), CGRectMake(0, 0, w, h), image.get());
    EXPECT_EQ(Pixels(c.get()), bytes);
    EXPECT_FALSE(QRXContextReceivedConvertedColour(c.get()));
    EXPECT_EQ(colour::transformsMade(), made);
  }
}

TEST_F(ColourTest, AnImageConvertsOnceForTheSameSpace) {
  NSRef<CGColorSpace> linear = Named(kCGColorSpaceGenericRGBLinear);
  std::vector<uint8_t> bytes(8 * 8 * 4, 128);
  Image image = MakeImage(8, 8, 8, 32, 32, linear.get(), kCGImageAlphaNoneSkipFirst, bytes);
  Context first = MakeContext(8, 8), second = MakeContext(8, 8);
  CGContextDrawImage(first.get(), CGRectMake(0, 0, 8, 8), image.get());
  // Read after the first draw, so the transform that draw may have needed is already counted and
  // any increase belongs to the second.
  const uint64_t made = colour::transformsMade();
  CGContextDrawImage(second.get(), CGRectMake(0, 0, 8, 8), image.get());
  EXPECT_EQ(colour::transformsMade(), made);
  EXPECT_EQ(Pixels(first.get()), Pixels(second.get()));
  // Linear 0.5 is sRGB's 188.
  EXPECT_NEAR(At(first.get(), 3, 3)[1], 188, 1);
}

// A converted copy's memory goes to the next copy of its size only once
// nothing holds the copy, and the next copy is written whole.
TEST_F(ColourTest, AConvertedCopysMemoryIsReusedOnlyWhenLetGo) {
  NSRef<CGColorSpace> generic = Named(kCGColorSpaceGenericRGB), device = Rgb();
  const size_t w = 2048, h = 2048;  // 16 MiB, the smallest buffer that is kept
  const auto convert = [&](const Image& image) {
    std::shared_ptr<const CGImage::Pixels> p = cg::PixelsInSpace(*image, device.get());
    EXPECT_TRUE(p && p->bits);
    return p;
  };
  // Takes an independent copy, so later comparisons still show what the buffer held even if its
  // memory is written again.
  const auto bytesOf = [&](const std::shared_ptr<const CGImage::Pixels>& p) {
    return std::vector<uint8_t>(p->bits, p->bits + p->stride * h);
  };
  Image a =
      MakeImage(w, h, 8, 32, w * 4, generic.get(), kCGImageAlphaNoneSkipFirst, RandomBytes(w * h * 4, 1));
  const std::vector<uint8_t> other = RandomBytes(w * h * 4, 2);
  Image b = MakeImage(w, h, 8, 32, w * 4, generic.get(), kCGImageAlphaNoneSkipFirst, other);
  std::shared_ptr<const CGImage::Pixels> fromA = convert(a);
  ASSERT_TRUE(fromA);
  const std::vector<uint8_t> wantA = bytesOf(fromA);
  a = Image();  // the image goes; a drawer still holds its copy
  std::shared_ptr<const CGImage::Pixels> fromB = convert(b);
  ASSERT_TRUE(fromB);
  // While fromA is held its memory is not free, so B must land elsewhere and A's bytes must stay
  // as they were recorded.
  EXPECT_NE(fromB->bits, fromA->bits);
  EXPECT_EQ(bytesOf(fromA), wantA);
  const std::vector<uint8_t> wantB = bytesOf(fromB);

  // Let go: the next copy of that size takes A's memory, and what it
  // holds there is its own.
  fromA.reset();
  // Read after fromA is let go and before the next conversion, so exactly one reuse is expected.
  // fromB still holds its own buffer.
  const uint64_t reuses = cg::ReusedBuffer::reuses();
  // A new image with B's pixels is converted afresh, yet must give B's result. Anything left over
  // from A in the reused memory would show as a difference.
  Image c = MakeImage(w, h, 8, 32, w * 4, generic.get(), kCGImageAlphaNoneSkipFirst, other);
  std::shared_ptr<const CGImage::Pixels> fromC = convert(c);
  ASSERT_TRUE(fromC);
  EXPECT_EQ(cg::ReusedBuffer::reuses(), reuses + 1);
  EXPECT_EQ(bytesOf(fromC), wantB);
}

TEST_F(ColourTest, GreyImagesConvertAsGrey) {
  NSRef<CGColorSpace> grey22 = Named(kCGColorSpaceGenericGrayGamma2_2);
  // The temporary data object lives until the end of this whole statement, so it outlasts the call
  // that reads it.
  NSRef<CGColorSpace> linear = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateWithICCData(
      NSRef<NSData>::adopt(NSData::alloc()->initWithBytes(colour::Profile::linearRGB()->icc().data(),
                                                          colour::Profile::linearRGB()->icc().size()))
          .get()));
  Image image = MakeImage(4, 1, 8, 8, 4, grey22.get(), kCGImageAlphaNone, {0, 64, 128, 255});
  ASSERT_TRUE(image);
  Context c = Context::adopt(
      CGBitmapContextCreate(nullptr, 4, 1, 8, 0, linear.get(), kCGImageAlphaPremultipliedFirst));
  CGContextDrawImage(c.get(), CGRectMake(0, 0, 4, 1), image.get());
  // Gamma 2.2 to linear light: neutral, 0 and 255 kept.
  const int expected[] = {0, int(std::lround(std::pow(64 / 255.0, 2.2) * 255)),
                          int(std::lround(std::pow(128 / 255.0, 2.2) * 255)), 255};
  // The inner values work out as 64 to 12 and 128 to 56. Green and blue are compared with red, not
  // with the expected value, so a colour cast fails even inside the wider tolerance.
  for (int x = 0; x < 4; ++x) {
    SCOPED_TRACE(x);
    const Pixel p = At(c.get(), size_t(x), 0);
    EXPECT_NEAR(p[1], expected[x], 2);
    EXPECT_NEAR(p[2], p[1], 1);
    EXPECT_NEAR(p[3], p[1], 1);
  }
}

}  // namespace
}  // namespace gfx
