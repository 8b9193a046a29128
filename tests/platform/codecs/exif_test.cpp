// EXIF blocks read into Cocoa's dictionary names.
#include <gtest/gtest.h>

#include <algorithm>

#include "codecs/exif/Exif.h"
#include "test_images.h"

namespace codecs {
namespace {

// Parses EXIF blocks into a tree of named values, writes trees back to blocks and checks that the
// two directions agree. The tree has separate dictionaries for the main image, the EXIF and the
// GPS tags, and a field for the orientation. Input comes from a sample block, from trees filled in
// by hand and from blocks put together or altered byte by byte. The shorter call that reads just
// the orientation is checked on the same kinds of block, where 1 is its answer when it finds no
// usable value.
TEST(ExifTest, TagsComeOutUnderCocoaNamesWithTheirTypes) {
  ExifTree tree;
  ASSERT_EQ(parseExif(test::sampleExif(3), tree), Result::ok);
  EXPECT_EQ(tree.orientation, 3);
  EXPECT_DOUBLE_EQ(std::get<double>(tree.exif.at("ExposureTime")), 1.0 / 125);
  EXPECT_DOUBLE_EQ(std::get<double>(tree.exif.at("FNumber")), 2.8);
  // The sensitivity is a list even when it holds one number, so reading it as a plain integer
  // would throw.
  EXPECT_EQ(std::get<std::vector<int64_t>>(tree.exif.at("ISOSpeedRatings")), std::vector<int64_t>{200});
  EXPECT_EQ(std::get<std::string>(tree.exif.at("DateTimeOriginal")), "2013:04:01 12:30:45");
  EXPECT_EQ(std::get<int64_t>(tree.exif.at("PixelXDimension")), 640);
  EXPECT_EQ(std::get<std::vector<int64_t>>(tree.exif.at("ExifVersion")), (std::vector<int64_t>{2, 3, 0}));
  EXPECT_EQ(std::get<std::string>(tree.tiff.at("Make")), "QRX Optics");
  // The orientation appears twice, as a field of the tree and as an entry of the main-image
  // dictionary.
  EXPECT_EQ(std::get<int64_t>(tree.tiff.at("Orientation")), 3);
  EXPECT_EQ(std::get<std::string>(tree.gps.at("LatitudeRef")), "N");
  // Degrees, minutes and seconds come back as one number in degrees.
  EXPECT_NEAR(std::get<double>(tree.gps.at("Latitude")), 48.51, 1e-9);
  EXPECT_EQ(tree.exif.count("Make"), 0u);  // main-image tags stay in their own dictionary
}

TEST(ExifTest, ThePrefixOfAJpegSegmentIsAccepted) {
  std::vector<uint8_t> block = test::sampleExif(8);
  // sizeof gives the full length only while the prefix is an array; with a pointer it would give
  // the pointer's size.
  std::vector<uint8_t> prefixed(kExifPrefix, kExifPrefix + sizeof kExifPrefix);
  prefixed.insert(prefixed.end(), block.begin(), block.end());
  EXPECT_EQ(exifOrientation(prefixed), 8);
  EXPECT_EQ(exifOrientation(block), 8);
}

TEST(ExifTest, BlocksWithoutDirectoriesAreCorrupt) {
  // In turn: no bytes at all, a header that ends before its directory offset, and a big-endian
  // header whose offset points far past the end.
  const std::vector<uint8_t> bad[] = {{}, {'I', 'I', 42, 0}, {'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xFF}};
  for (const auto& b : bad) {
    ExifTree tree;
    EXPECT_EQ(parseExif(b, tree), Result::corrupt);
    EXPECT_EQ(exifOrientation(b), 1);
  }
}

}  // namespace
}  // namespace codecs

namespace codecs {
namespace {

// A tree written out and read back is the same tree: every kind of value,
// in all three directories.
TEST(ExifTest, WrittenTreesReadBackTheSame) {
  ExifTree tree;
  tree.tiff["Make"] = std::string("QRX");
  tree.tiff["XResolution"] = 300.0;
  tree.exif["ExposureTime"] = 0.004;
  // A negative value checks that the sign survives being stored as a fraction.
  tree.exif["ExposureBiasValue"] = -0.7;
  tree.exif["ISOSpeedRatings"] = std::vector<int64_t>{400};
  tree.exif["PixelXDimension"] = int64_t(100000);  // past a SHORT
  tree.exif["ExifVersion"] = std::vector<int64_t>{2, 3, 1};
  tree.exif["ComponentsConfiguration"] = std::vector<int64_t>{1, 2, 3, 0};
  tree.exif["SceneType"] = int64_t(1);
  tree.exif["UserComment"] = std::string("a comment");
  // A list is compared exactly further down, so 2.8 must return as the very same double, as 28.0 /
  // 10 does.
  tree.exif["LensSpecification"] = std::vector<double>{24, 70, 2.8, 4};
  tree.exif["NotATag"] = std::string("dropped");
  tree.gps["LatitudeRef"] = std::string("S");
  // The latitude stays positive; the S in LatitudeRef carries the hemisphere.
  tree.gps["Latitude"] = 33.8675;
  tree.gps["TimeStamp"] = std::string("07:08:09.50");
  // Zero is a real value here and must not be dropped as if it were missing.
  tree.gps["AltitudeRef"] = int64_t(0);
  // Set only in the field. The writer must still store it, and the reader then also lists it among
  // the main-image tags.
  tree.orientation = 5;

  Bytes block;
  ASSERT_EQ(serializeExif(tree, block), Result::ok);
  ExifTree back;
  ASSERT_EQ(parseExif(block, back), Result::ok);
  // These two lines turn the input into the expected result: the unknown name is gone and the
  // orientation has its entry.
  tree.exif.erase("NotATag");
  tree.tiff["Orientation"] = int64_t(5);
  EXPECT_EQ(back.orientation, 5);
  EXPECT_EQ(back.tiff, tree.tiff);
  // The loop below looks only for expected names, so the count is what catches an extra tag.
  EXPECT_EQ(back.exif.size(), tree.exif.size());
  for (const auto& [name, value] : tree.exif) {
    SCOPED_TRACE(name);
    // Must stop here when the name is absent, since at() would throw.
    ASSERT_TRUE(back.exif.count(name));
    // A double passes through a fraction of two integers and may come back slightly off.
    if (auto* r = std::get_if<double>(&value))
      EXPECT_NEAR(std::get<double>(back.exif.at(name)), *r, 1e-6);
    else
      EXPECT_EQ(back.exif.at(name), value);
  }
  EXPECT_NEAR(std::get<double>(back.gps.at("Latitude")), 33.8675, 1e-6);
  EXPECT_EQ(back.gps.at("LatitudeRef"), tree.gps.at("LatitudeRef"));
  EXPECT_EQ(back.gps.at("TimeStamp"), tree.gps.at("TimeStamp"));
  EXPECT_EQ(back.gps.at("AltitudeRef"), tree.gps.at("AltitudeRef"));
}

// Rationals hold any value a file gives them; a GPS time of 4e9 hours reads
// as a time, clamped, not as a wrapped or undefined integer.
TEST(ExifTest, RationalsPastTheIntegerRangeAreClamped) {
  ExifTree tree;
  tree.gps["TimeStamp"] = std::string("07:08:09.50");
  Bytes block;
  ASSERT_EQ(serializeExif(tree, block), Result::ok);
  // The first letter of the block gives its byte order, and the searched bytes must be built in
  // that order.
  const bool little = block[0] == 'I';
  auto word = [&](uint32_t v) {
    Bytes b(4);
    for (int i = 0; i < 4; ++i)
      b[size_t(i)] = uint8_t(v >> (little ? 8 * i : 24 - 8 * i));
    return b;
  };
  // Seven hours are stored as the fraction 7/1, eight bytes that can be searched for.
  Bytes seven = word(7), one = word(1);
  seven.insert(seven.end(), one.begin(), one.end());
  auto at = std::search(block.begin(), block.end(), seven.begin(), seven.end());
  ASSERT_NE(at, block.end());
  const Bytes huge = word(4'000'000'000u);
  // Only the numerator is replaced, with the same four bytes of length, so every offset in the
  // block still holds. 4,000,000,000 fits an unsigned 32-bit number but not a signed one, whose
  // maximum is the 2147483647 expected below.
  std::copy(huge.begin(), huge.end(), at);
  ExifTree back;
  ASSERT_EQ(parseExif(block, back), Result::ok);
  EXPECT_EQ(back.gps.at("TimeStamp"), ExifValue(std::string("2147483647:08:09.50")));
}

TEST(ExifTest, ABlockReadAndWrittenAgainKeepsItsTags) {
  ExifTree first, second;
  ASSERT_EQ(parseExif(test::sampleExif(6), first), Result::ok);
  Bytes block;
  ASSERT_EQ(serializeExif(first, block), Result::ok);
  ASSERT_EQ(parseExif(block, second), Result::ok);
  // Compared without tolerance: values that came from fractions must be written as fractions
  // giving the same doubles.
  EXPECT_EQ(second.exif, first.exif);
  EXPECT_EQ(second.tiff, first.tiff);
  EXPECT_EQ(second.gps, first.gps);
}

// A block of one directory holding only the orientation, in the integer
// type (TIFF type code) and byte order given; the value sits in the entry.
std::vector<uint8_t> orientationBlock(uint16_t type, int32_t value, bool bigEndian) {
  std::vector<uint8_t> b;
  auto put16 = [&](uint16_t v) {
    if (bigEndian)
      b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
    else
      b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
  };
  auto put32 = [&](uint32_t v) {
    if (bigEndian) {
      put16(uint16_t(v >> 16));
      put16(uint16_t(v));
    } else {
      put16(uint16_t(v));
      put16(uint16_t(v >> 16));
    }
  };
  b.insert(b.end(),
           bigEndian ? std::initializer_list<uint8_t>{'M', 'M'} : std::initializer_list<uint8_t>{'I', 'I'});
  put16(42);
  // The directory starts at offset 8, straight after this header.
  put32(8);
  put16(1);       // one entry
  put16(0x0112);  // Orientation
  put16(type);
  put32(1);
  // This is offset 18: 8 bytes of header, 2 of entry count, then tag, type and value count in 8.
  const size_t valueAt = b.size();
  put32(0);
  // Types 1 and 6 take one byte, 3 and 8 take two, and the others used here take four.
  const size_t width = type == 1 || type == 6 ? 1 : type == 3 || type == 8 ? 2 : 4;
  for (size_t i = 0; i < width; ++i) {
    // A short value fills the first bytes of its four-byte field in either byte order. A
    // big-endian SHORT of 6 is 00 06 00 00; written as a 32-bit number it would be 00 00 00 06 and
    // read as 0.
    const size_t shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
    // The cast makes -3 into 0xFFFFFFFD, so a one-byte type stores FD.
    b[valueAt + i] = uint8_t(uint32_t(value) >> shift);
  }
  put32(0);  // no next directory
  return b;
}

TEST(ExifTest, OrientationIsReadFromEveryIntegerType) {
  const struct {
    const char* name;
    uint16_t type;
  } types[] = {{"BYTE", 1}, {"SHORT", 3}, {"LONG", 4}, {"SBYTE", 6}, {"SSHORT", 8}, {"SLONG", 9}};
  for (const auto& t : types) {
    for (bool bigEndian : {false, true}) {
      SCOPED_TRACE(testing::Message() << t.name << (bigEndian ? " big-endian" : " little-endian"));
      EXPECT_EQ(exifOrientation(orientationBlock(t.type, 6, bigEndian)), 6);
      EXPECT_EQ(exifOrientation(orientationBlock(t.type, 8, bigEndian)), 8);
      // Out of range is no orientation.
      EXPECT_EQ(exifOrientation(orientationBlock(t.type, 9, bigEndian)), 1);
      // Of the types listed, 6, 8 and 9 are the signed ines, where a negative value can occur.
      if (t.type >= 6) {
        EXPECT_EQ(exifOrientation(orientationBlock(t.type, -3, bigEndian)), 1);
      }
    }
  }
  // A real number is not an orientation.
  EXPECT_EQ(exifOrientation(orientationBlock(11, 0x40C00000, false)), 1);  // FLOAT 6.0
}

}  // namespace
}  // namespace codecs
