// WebP through libwebp: lossy, lossless and alpha decoded upright and equal
// to the source within the codec's loss; ICC and EXIF chunks kept; an
// animation stepped frame by frame with its durations and loop count.
#include <gtest/gtest.h>

#include "codecs/Codecs.h"
#include "codecs/exif/Exif.h"
#include "heif_webp_fixtures.h"
#include "imaging/Orientation.h"

namespace codecs {
namespace {

using test::kQuadrants;

// Runs WebP fixtures through sniff, decode and readHeaders and compares pixels, metadata and
// result codes with expected values. The tests get their bytes from this helper, pass them to
// decode with default or adjusted options, and inspect the Bitmap it fills. ASSERT guards the
// steps whose output later lines depend on, so a failed decode ends the test before the bitmap is
// examined. The pixel checks go through the shared quadrant helper, given a tolerance that suits
// the fixture.
Bytes webp(const std::string& name) {
  return test::readFixture("webp/" + name);
}

TEST(WebpTest, StillImagesDecodeUprightWithinTheCodecsLoss) {
  struct Case {
    const char* file;
    uint8_t samples;
    int tolerance;
  } cases[] = {{"lossy.webp", 3, 8}, {"lossless.webp", 3, 0}, {"alpha.webp", 4, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes data = webp(c.file);
    ASSERT_FALSE(data.empty()) << "missing fixture";
    EXPECT_EQ(sniff(data), Format::webp);
    Bitmap b;
    // An ASSERT, because the checks below read the bitmap that this call fills.
    ASSERT_EQ(decode(data, b), Result::ok);
    EXPECT_EQ(validate(b), Result::ok);
    EXPECT_EQ(b.bitsPerSample, 8);
    EXPECT_EQ(b.samplesPerPixel, c.samples);
    EXPECT_EQ(b.meta.frameCount, 1u);
    test::expectQuadrants(b, kQuadrants, c.tolerance);
    if (b.hasAlpha) {
      // Index 3 is the alpha sample. Both points are compared exactly, although the colours of
      // alpha.webp are allowed to be 8 off.
      EXPECT_EQ(test::sample8(b, 8, 8, 3), 255);
      EXPECT_EQ(test::sample8(b, 56, 40, 3), 64);
    }
  }
}

// The ICC and EXIF chunks kept, the orientation reported and applied once.
void expectChunks(const Bytes& data) {
  Bitmap b;
  ASSERT_EQ(decode(data, b), Result::ok);
  EXPECT_EQ(b.iccProfile.size(), 564u);  // tests/data/codecs/make_heif_webp.sh's profile
  EXPECT_EQ(b.orientation, 6);
  EXPECT_EQ(exifOrientation(b.exif), 6);
  // The header finds the same EXIF block in the data, without decoding.
  std::vector<HeaderInfo> pages;
  ASSERT_TRUE(readHeaders(Format::webp, data, pages));
  EXPECT_EQ(pages[0].orientation, 6);
  // Compared before the orientation is applied: value 6 is a quarter turn, which swaps width and
  // height.
  EXPECT_EQ(pages[0].width, b.width);
  // The lengths must match before std::equal runs, since it reads as many bytes from data as
  // b.exif holds.
  ASSERT_EQ(pages[0].exifLength, b.exif.size());
  EXPECT_TRUE(std::equal(b.exif.begin(), b.exif.end(), data.begin() + std::ptrdiff_t(pages[0].exifOffset)));
  ASSERT_EQ(imaging::applyOrientation(b, b.orientation), Result::ok);
  test::expectQuadrants(b, kQuadrants, 0);
}

TEST(WebpTest, ChunksAreKeptAndTheExifOrientationReported) {
  for (const char* file : {"icc-exif6.webp", "icc-exif6-prefixed.webp"}) {
    SCOPED_TRACE(file);
    expectChunks(webp(file));
  }
}

TEST(WebpTest, AnimationFramesAreSteppedWithDurationsAndLoops) {
  const Bytes data = webp("animated.webp");
  // WebP stores durations in whole milliseconds, so these are 100, 250 and 40 ms expressed in
  // seconds.
  const double durations[] = {0.1, 0.25, 0.04};
  for (uint32_t frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    DecodeOptions options;
    options.frame = frame;
    Bitmap b;
    ASSERT_EQ(decode(data, b, options), Result::ok);
    EXPECT_EQ(b.samplesPerPixel, 4);
    EXPECT_EQ(b.meta.frameCount, 3u);
    EXPECT_EQ(b.meta.frameIndex, frame);
    EXPECT_EQ(b.meta.loopCount, 3u);
    ASSERT_EQ(b.meta.frameDurations.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
      EXPECT_DOUBLE_EQ(b.meta.frameDurations[i], durations[i]);
    test::expectQuadrants(b, test::kFrames[frame], 0);
  }
  DecodeOptions past;
  // Frames count from 0, so 3 is the first index past a three-frame animation. It must be refused,
  // not clamped to the last frame.
  past.frame = 3;
  Bitmap b;
  EXPECT_EQ(decode(data, b, past), Result::unsupported);
}

TEST(WebpTest, ImagesAboveThePixelLimitAreRefused) {
  for (const char* file : {"lossy.webp", "animated.webp"}) {
    SCOPED_TRACE(file);
    DecodeOptions options;
    // One pixel below kWidth * kHeight, the narrowest margin by which the limit can be exceeded.
    options.maxPixels = test::kWidth * test::kHeight - 1;
    Bitmap b;
    EXPECT_EQ(decode(webp(file), b, options), Result::tooLarge);
  }
}

TEST(WebpTest, TruncatedAndDamagedFilesGiveErrors) {
  for (const char* file : {"lossy.webp", "lossless.webp", "alpha.webp", "animated.webp", "icc-exif6.webp"}) {
    SCOPED_TRACE(file);
    const Bytes data = webp(file);
    ASSERT_FALSE(data.empty());
    test::expectCutShortIsTruncated(data);
    test::expectDamageGivesErrors(data);
  }
}

}  // namespace
}  // namespace codecs
