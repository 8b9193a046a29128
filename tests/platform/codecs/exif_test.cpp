// EXIF blocks read into Cocoa's dictionary names.
#include <gtest/gtest.h>

#include "codecs/exif/Exif.h"
#include "test_images.h"

namespace codecs {
namespace {

TEST(ExifTest, TagsComeOutUnderCocoaNamesWithTheirTypes) {
  ExifTree tree;
  ASSERT_EQ(parseExif(test::sampleExif(3), tree), Result::ok);
  EXPECT_EQ(tree.orientation, 3);
  EXPECT_DOUBLE_EQ(std::get<double>(tree.exif.at("ExposureTime")), 1.0 / 125);
  EXPECT_DOUBLE_EQ(std::get<double>(tree.exif.at("FNumber")), 2.8);
  EXPECT_EQ(std::get<std::vector<int64_t>>(tree.exif.at("ISOSpeedRatings")), std::vector<int64_t>{200});
  EXPECT_EQ(std::get<std::string>(tree.exif.at("DateTimeOriginal")), "2013:04:01 12:30:45");
  EXPECT_EQ(std::get<int64_t>(tree.exif.at("PixelXDimension")), 640);
  EXPECT_EQ(std::get<std::vector<int64_t>>(tree.exif.at("ExifVersion")), (std::vector<int64_t>{2, 3, 0}));
  EXPECT_EQ(std::get<std::string>(tree.tiff.at("Make")), "QRX Optics");
  EXPECT_EQ(std::get<int64_t>(tree.tiff.at("Orientation")), 3);
  EXPECT_EQ(std::get<std::string>(tree.gps.at("LatitudeRef")), "N");
  EXPECT_NEAR(std::get<double>(tree.gps.at("Latitude")), 48.51, 1e-9);
  EXPECT_EQ(tree.exif.count("Make"), 0u);  // main-image tags stay in their own dictionary
}

TEST(ExifTest, ThePrefixOfAJpegSegmentIsAccepted) {
  std::vector<uint8_t> block = test::sampleExif(8);
  std::vector<uint8_t> prefixed(kExifPrefix, kExifPrefix + sizeof kExifPrefix);
  prefixed.insert(prefixed.end(), block.begin(), block.end());
  EXPECT_EQ(exifOrientation(prefixed), 8);
  EXPECT_EQ(exifOrientation(block), 8);
}

TEST(ExifTest, BlocksWithoutDirectoriesAreCorrupt) {
  const std::vector<uint8_t> bad[] = {{}, {'I', 'I', 42, 0}, {'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xFF}};
  for (const auto& b : bad) {
    ExifTree tree;
    EXPECT_EQ(parseExif(b, tree), Result::corrupt);
    EXPECT_EQ(exifOrientation(b), 1);
  }
}

}  // namespace
}  // namespace codecs
