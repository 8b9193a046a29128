// JPEG: lossy round trips within a stated error, size against compression
// factor, progressive files, CMYK, EXIF and ICC markers, scaled decoding.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/exif/Exif.h"
#include "codecs/jpeg/Jpeg.h"
#include "test_images.h"

namespace codecs {
namespace {

// At factor 0.9 a smooth image keeps every sample within this many levels
// of 255, and the mean much lower.
constexpr int kMaxError = 12;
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
  size_t previous = SIZE_MAX;
  for (float factor : {1.0f, 0.8f, 0.5f, 0.2f, 0.0f}) {
    SCOPED_TRACE(factor);
    Bytes jpeg;
    ASSERT_EQ(encodeJpeg(image, jpeg, JpegOptions{factor}), Result::ok);
    EXPECT_LT(jpeg.size(), previous);
    previous = jpeg.size();
  }
}

TEST(JpegTest, QualityFollowsTheFactor) {
  EXPECT_EQ(jpegQuality(0.8f), 80);
  EXPECT_EQ(jpegQuality(1.0f), 100);
  EXPECT_EQ(jpegQuality(3.0f), 100);
  EXPECT_EQ(jpegQuality(0.0f), 0);
  EXPECT_EQ(jpegQuality(-1.0f), 0);
  EXPECT_EQ(jpegQuality(std::numeric_limits<float>::quiet_NaN()), 0);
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
  for (size_t i = 0; i < cmyk.pixels.size(); i += 4)
    cmyk.pixels[i] = 200;  // cyan only
  Bytes jpeg;
  ASSERT_EQ(encodeJpeg(cmyk, jpeg), Result::ok);
  Bitmap back;
  ASSERT_EQ(decodeJpeg(jpeg, back), Result::ok);
  ASSERT_EQ(back.colorModel, ColorModel::cmyk);
  EXPECT_NEAR(back.pixels[0], 200, 2);
  EXPECT_NEAR(back.pixels[3], 0, 2);
}

}  // namespace
}  // namespace codecs
