// JPEG: lossy round trips within a stated error, size against compression
// factor, progressive files, CMYK, EXIF and ICC markers, scaled decoding.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "codecs/exif/Exif.h"
#include "codecs/jpeg/Jpeg.h"
#include "test_images.h"

namespace codecs {
namespace {

// At factor 0.9 a smooth image keeps every sample within this many levels
// of 255, and the mean much lower.
constexpr int kMaxError = 12;
// Catches an even shift that the maximum lets through: 3 levels off on every sample passes
// kMaxError but gives a mean of 3.
constexpr double kMeanError = 2.0;

TEST(JpegTest, RoundTripsStayWithinTheStatedError) {
  const Layout layouts[] = {{64, 48, 8, 3, false, ColorModel::rgb, false},
                            {64, 48, 8, 1, false, ColorModel::grey, false},
                            {64, 48, 16, 3, false, ColorModel::rgb, true},
                            {64, 48, 8, 4, false, ColorModel::cmyk, false}};
  for (const Layout& l : layouts) {
    Bitmap image = test::pattern(l, true);
    SCOPED_TRACE(test::describe(image));
    for (bool progressive : {false, true}) {
      Bytes jpeg;
      ASSERT_EQ(encodeJpeg(image, jpeg, JpegOptions{0.9f, progressive}), Result::ok);
      Bitmap back;
      ASSERT_EQ(decodeJpeg(jpeg, back), Result::ok);
      EXPECT_EQ(back.colorModel, l.colorModel);
      // JPEG output is 8 bits even for the 16-bit layout, so the depth is compared with 8 and not
      // with l.bitsPerSample, and the error is measured in 8-bit levels.
      EXPECT_EQ(back.bitsPerSample, 8);
      EXPECT_EQ(back.meta.progressive, progressive);
      test::Difference d = test::compare8(image, back);
      EXPECT_LE(d.max, kMaxError);
      EXPECT_LE(d.mean, kMeanError);
    }
  }
}

TEST(JpegTest, SizeFallsWithTheCompressionFactor) {
  Bitmap image = test::pattern(Layout{96, 64, 8, 3, false, ColorModel::rgb, false});
  // Starts above any real size, so the first factor passes and each later one must give a strictly
  // smaller file than the one before.
  size_t previous = SIZE_MAX;
  for (float factor : {1.0f, 0.8f, 0.5f, 0.2f, 0.0f}) {
    SCOPED_TRACE(factor);
    Bytes jpeg;
    ASSERT_EQ(encodeJpeg(image, jpeg, JpegOptions{factor}), Result::ok);
    EXPECT_LT(jpeg.size(), previous);
    previous = jpeg.size();
  }
}

// The decoded error falls as the factor rises; factors outside 0 to 1 (and
// NaN) act as the nearest end.
TEST(JpegTest, DecodedErrorFallsWithTheFactor) {
  Bitmap image = test::pattern(Layout{96, 64, 8, 3, false, ColorModel::rgb, false}, true);
  // Uses EXPECT rather than ASSERT because a fatal assertion returns without a value, which a
  // lambda returning double cannot do.
  auto meanError = [&](float factor) {
    Bytes jpeg;
    EXPECT_EQ(encodeJpeg(image, jpeg, JpegOptions{factor}), Result::ok);
    Bitmap back;
    EXPECT_EQ(decodeJpeg(jpeg, back), Result::ok);
    return test::compare8(image, back).mean;
  };
  // The mean difference of 8-bit samples is at most 255, so 256 lets the first factor pass.
  double previous = 256;
  for (float factor : {0.0f, 0.2f, 0.5f, 0.8f, 0.95f, 1.0f}) {
    SCOPED_TRACE(factor);
    const double error = meanError(factor);
    EXPECT_LT(error, previous);
    previous = error;
  }
  EXPECT_EQ(meanError(3.0f), meanError(1.0f));
  EXPECT_EQ(meanError(-1.0f), meanError(0.0f));
  // NaN compares false with everything, so a plain clamp can let it through; it has to end up at
  // 0, the low end. Exact equality works here because equal settings give equal files.
  EXPECT_EQ(meanError(std::numeric_limits<float>::quiet_NaN()), meanError(0.0f));
}

// The sampling factors of each component in the frame header (h << 4 | v).
std::vector<uint8_t> samplingFactors(const Bytes& jpeg) {
  // Starts after the two-byte SOI marker and steps from segment to segment. The bound keeps the
  // component count at i + 9 inside the data.
  for (size_t i = 2; i + 9 < jpeg.size();) {
    // Losing step with the markers gives an empty list, which matches none of the expected ones,
    // so the test fails instead of comparing stray bytes.
    if (jpeg[i] != 0xFF) return {};
    const uint8_t marker = jpeg[i + 1];
    const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
    // Baseline, extended and progressive frame headers share one layout; C2 is needed for the
    // progressive half of the test.
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      std::vector<uint8_t> factors;
      // The count sits at i + 9, and each component then takes three bytes: id, sampling, table
      // number. Three components have their sampling bytes at i + 11, i + 14 and i + 17.
      for (size_t c = 0, n = jpeg[i + 9]; c < n && i + 11 + 3 * c < jpeg.size(); ++c)
        factors.push_back(jpeg[i + 11 + 3 * c]);
      return factors;
    }
    // The length counts its own two bytes but not the marker's, hence the extra 2: a segment at 2
    // with length 16 is followed by one at 20.
    i += 2 + length;
  }
  return {};
}

TEST(JpegTest, HighestFactorsKeepEveryChromaSample) {
  Bitmap image = test::pattern(Layout{32, 16, 8, 3, false, ColorModel::rgb, false}, true);
  // 0x22 for luma against 0x11 for chroma halves the chroma both ways, so this 32x16 image keeps
  // 16x8 chroma samples; 0x11 throughout keeps 32x16. The pair 0.89 and 0.9 pins the factor where
  // the encoder switches.
  const struct {
    float factor;
    std::vector<uint8_t> sampling;
  } cases[] = {
      {0.5f, {0x22, 0x11, 0x11}},
      {0.89f, {0x22, 0x11, 0x11}},
      {0.9f, {0x11, 0x11, 0x11}},
      {1.0f, {0x11, 0x11, 0x11}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    for (bool progressive : {false, true}) {
      Bytes jpeg;
      ASSERT_EQ(encodeJpeg(image, jpeg, JpegOptions{c.factor, progressive}), Result::ok);
      EXPECT_EQ(samplingFactors(jpeg), c.sampling);
    }
  }
}

TEST(JpegTest, TransparentInputIsLeftToTheCaller) {
  Bitmap rgba = test::pattern(Layout{8, 8, 8, 4, true, ColorModel::rgb, false});
  Bytes jpeg;
  EXPECT_EQ(encodeJpeg(rgba, jpeg), Result::unsupported);
  Bitmap flat;
  ASSERT_EQ(flatten(rgba, flat), Result::ok);
  EXPECT_EQ(encodeJpeg(flat, jpeg), Result::ok);
}

TEST(JpegTest, ExifAndProfileAreKept) {
  Bitmap image = test::pattern(Layout{32, 16, 8, 3, false, ColorModel::rgb, false}, true);
  image.dpiX = image.dpiY = 300;
  std::vector<uint8_t> exif = test::sampleExif(6);
  ASSERT_FALSE(exif.empty());
  std::vector<uint8_t> profile = test::iccProfile("RGB ");
  Bytes jpeg;
  ASSERT_EQ(encodeJpeg(image, jpeg, JpegOptions{0.8f, false, exif, profile}), Result::ok);
  Bitmap back;
  ASSERT_EQ(decodeJpeg(jpeg, back), Result::ok);
  EXPECT_EQ(back.exif, exif);
  // The orientation is read out of the EXIF block and reported on the bitmap, while the block
  // itself comes back byte for byte.
  EXPECT_EQ(back.orientation, 6);
  EXPECT_EQ(back.iccProfile, profile);
  EXPECT_EQ(back.dpiX, 300);
  ExifTree tree;
  ASSERT_EQ(parseExif(back.exif, tree), Result::ok);
  EXPECT_EQ(std::get<std::string>(tree.tiff.at("Model")), "Test Camera 1");
}

TEST(JpegTest, ScaledDecodingReachesTheAskedSizeWithoutDecodingItAll) {
  Bitmap image = test::pattern(Layout{800, 600, 8, 3, false, ColorModel::rgb, false}, true);
  Bytes jpeg;
  ASSERT_EQ(encodeJpeg(image, jpeg), Result::ok);
  // libjpeg scales in eighths, and the decoder takes the smallest step whose longer side is not
  // below the request. For 120, 1/8 of 800 gives 100, which is too small, so 2/8 gives 200x150.
  // The result may thus exceed maxPixelSize, and 0 means full size.
  struct Case {
    uint32_t maxPixelSize, width, height;
  } cases[] = {{100, 100, 75},  {120, 200, 150}, {300, 300, 225},
               {700, 700, 525}, {800, 800, 600}, {0, 800, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxPixelSize);
    DecodeOptions options;
    options.maxPixelSize = c.maxPixelSize;
    Bitmap thumb;
    ASSERT_EQ(decodeJpeg(jpeg, thumb, options), Result::ok);
    EXPECT_EQ(thumb.width, c.width);
    EXPECT_EQ(thumb.height, c.height);
  }
}

TEST(JpegTest, AdobeCmykIsStoredInverted) {
  Bitmap cmyk;
  ASSERT_EQ(allocate(cmyk, Layout{16, 16, 8, 4, false, ColorModel::cmyk, false}), Result::ok);
  // Writes cyan alone and relies on allocate leaving the other three inks at 0.
  for (size_t i = 0; i < cmyk.pixels.size(); i += 4)
    cmyk.pixels[i] = 200;  // cyan only
  Bytes jpeg;
  ASSERT_EQ(encodeJpeg(cmyk, jpeg), Result::ok);
  Bitmap back;
  ASSERT_EQ(decodeJpeg(jpeg, back), Result::ok);
  ASSERT_EQ(back.colorModel, ColorModel::cmyk);
  // Encoder and decoder must both invert. If just one did, cyan 200 would come back as 55 and
  // black 0 as 255, far outside the tolerance.
  EXPECT_NEAR(back.pixels[0], 200, 2);
  EXPECT_NEAR(back.pixels[3], 0, 2);
}

}  // namespace
}  // namespace codecs
