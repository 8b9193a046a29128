// NSPICTImageRep: bitmaps in version 2 pictures decode to the right
// pixels, upright; everything else is refused without a crash.
#include <AppKit/NSPICTImageRep.h>

#include "document_fixtures.h"
#include "imaging/documents/PictReader.h"

namespace documents::test {
namespace {

// PictWriter assembles version 2 pictures opcode by opcode, and the tests read them either through
// NSPICTImageRep or directly with readPict, which also tells why a picture was refused. Frames and
// bitmap positions are given as top, left, bottom, right in a space where y grows downward, while
// the representation's box is x, y, width, height. The good pictures are compared pixel by pixel
// with kRows or with an indexed bitmap. Some tests damage a good picture at a fixed byte offset or
// cut it short, so they depend on the exact layout the writer produces.
class PictImageRepTest : public imaging::test::ImagingTest {};

constexpr RGBA kWhite = {255, 255, 255, 255}, kGrey = {128, 128, 128, 255};

// A 4 by 2 picture: red, green, blue, white over grey, white, red, green.
const std::vector<std::vector<RGBA>> kRows = {{kRed, kGreen, kBlue, kWhite}, {kGrey, kWhite, kRed, kGreen}};

// The opcode 0x001E comes without data before the bitmap, so the reader has to step over it to
// reach the pixels. The flag selects whether the 512-byte file header is put in front.
std::string fourByTwo(bool fileHeader) {
  return PictWriter(0, 0, 2, 4, fileHeader)
      .headerOp(0, 0, 2, 4, 72)
      .u16(0x001E)
      .directBits(0, 0, kRows)
      .finish();
}

// Rows are compared from the top in the order of kRows, so a flipped picture fails at its first
// pixel: grey instead of red.
void expectFourByTwo(NSBitmapImageRep* shown) {
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
      EXPECT_TRUE(near(pixel(shown, x, y), kRows[size_t(y)][size_t(x)], 0));
    }
}

TEST_F(PictImageRepTest, DecodesDirectBitsWithAndWithoutTheFileHeader) {
  // Both forms must give the same picture, so the reader has to find out by itself whether the
  // header is there.
  for (bool fileHeader : {true, false}) {
    SCOPED_TRACE(fileHeader);
    NSData* data = dataOf(fourByTwo(fileHeader));
    EXPECT_TRUE(NSPICTImageRep::canInitWithData(data));
    NSPICTImageRep* rep = NSPICTImageRep::imageRepWithData(data);
    ASSERT_NE(rep, nullptr);
    EXPECT_TRUE(NSEqualRects(rep->boundingBox(), NSMakeRect(0, 0, 4, 2)));
    EXPECT_EQ(rep->pixelsWide(), 4);
    EXPECT_EQ(rep->pixelsHigh(), 2);
    EXPECT_EQ(rep->PICTRepresentation(), data);
    NSRef<NSBitmapImageRep> shown = canvas(4, 2);
    drawInto(shown.get(), [&] { EXPECT_TRUE(rep->draw()); });
    expectFourByTwo(shown.get());
  }
}

TEST_F(PictImageRepTest, DecodesPackedIndexedBitsAndPlacesThem) {
  // A 10 by 3 frame at (5, 7); a 10 by 2 indexed bitmap on its lower rows.
  const std::vector<std::vector<uint8_t>> rows = {{0, 0, 0, 0, 1, 1, 1, 1, 2, 0},
                                                  {2, 2, 2, 2, 2, 2, 2, 2, 2, 1}};
  // The frame 5, 7, 8, 17 is 17 - 7 = 10 wide and 8 - 5 = 3 high. The opcode 0x00A0 has a two-byte
  // operand, here 100, that must be skipped with it. The bitmap starts at top 6, one row below the
  // frame's top, so its two rows become rows 1 and 2.
  const std::string pict =
      PictWriter(5, 7, 8, 17).u16(0x00A0).u16(100).indexedBits(6, 7, {kRed, kGreen, kBlue}, rows).finish();
  NSPICTImageRep* rep = NSPICTImageRep::imageRepWithData(dataOf(pict));
  ASSERT_NE(rep, nullptr);
  EXPECT_TRUE(NSEqualRects(rep->boundingBox(), NSMakeRect(7, 5, 10, 3)));
  NSRef<NSBitmapImageRep> shown = canvas(10, 3);
  drawInto(shown.get(), [&] { EXPECT_TRUE(rep->draw()); });
  EXPECT_TRUE(near(pixel(shown.get(), 0, 0), kClear, 0));  // the first row is not painted
  EXPECT_TRUE(near(pixel(shown.get(), 0, 1), kRed, 0));
  EXPECT_TRUE(near(pixel(shown.get(), 5, 1), kGreen, 0));
  EXPECT_TRUE(near(pixel(shown.get(), 8, 1), kBlue, 0));
  // Column 3 of the second bitmap row holds index 2, the blue entry of the colour table; its last
  // column holds index 1, green.
  EXPECT_TRUE(near(pixel(shown.get(), 3, 2), kBlue, 0));
  EXPECT_TRUE(near(pixel(shown.get(), 9, 2), kGreen, 0));
}

TEST_F(PictImageRepTest, AHigherResolutionPictureKeepsItsSizeInPoints) {
  // 144 per inch: 4 by 2 pixels in a frame of 2 by 1 points.
  const std::string pict = PictWriter(0, 0, 1, 2).headerOp(0, 0, 2, 4, 144).directBits(0, 0, kRows).finish();
  NSPICTImageRep* rep = NSPICTImageRep::imageRepWithData(dataOf(pict));
  ASSERT_NE(rep, nullptr);
  // Four pixels at 144 per inch are 4 * 72 / 144 = 2 points, while pixelsWide still reports all 4.
  EXPECT_EQ(rep->size().width, 2);
  EXPECT_EQ(rep->size().height, 1);
  EXPECT_EQ(rep->pixelsWide(), 4);
  NSRef<NSBitmapImageRep> shown = canvas(4, 2);
  // Drawn at twice its size in points, each source pixel covers exactly one canvas pixel, so the
  // colours can be compared without tolerance.
  drawInto(shown.get(), [&] { EXPECT_TRUE(rep->drawInRect(NSMakeRect(0, 0, 4, 2))); });
  expectFourByTwo(shown.get());
}

TEST_F(PictImageRepTest, RefusesOtherPicturesAndDamagedOnes) {
  using imaging::documents::PictResult;
  std::string wideBitmap = PictWriter(0, 0, 2, 4).directBits(0, 0, kRows).finish();
  // The terms step over the file header, the size and frame, the version, the opcode, the base
  // address, the row bytes, and the top, left and bottom edges. The byte reached is the high half
  // of the right edge, which goes from 4 to 0x7F04, or 32516. A header opcode in the picture would
  // shift this offset.
  wideBitmap[512 + 10 + 4 + 2 + 4 + 2 + 6] = '\x7f';  // the bitmap's right edge far out
  const struct {
    const char* name;
    std::string bytes;
    // The reason is checked as well as the refusal, so a case cannot pass by failing for some
    // other cause: a picture that ends properly but draws nothing is badBitmap, and one that lacks
    // its two-byte end opcode is truncated.
    PictResult expected;
  } cases[] = {
      {"empty", "", PictResult::notPict},
      {"version 1", std::string(512, '\0') + std::string("\0\0\0\0\0\0\0\2\0\4\x11\x01\xff", 13),
       PictResult::notPict},
      {"a line", PictWriter(0, 0, 2, 4).u16(0x0020).rect(0, 0, 2, 4).finish(), PictResult::unsupportedOpcode},
      {"nothing drawn", PictWriter(0, 0, 2, 4).finish(), PictResult::badBitmap},
      {"an empty frame", PictWriter(0, 0, 0, 4).directBits(0, 0, kRows).finish(), PictResult::notPict},
      {"no end", fourByTwo(true).substr(0, fourByTwo(true).size() - 2), PictResult::truncated},
      {"a huge bitmap", wideBitmap, PictResult::badBitmap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    imaging::documents::PictImage image;
    // Comparing the names instead of the values makes a failure readable in the output.
    EXPECT_STREQ(toString(imaging::documents::readPict(c.bytes, image)), toString(c.expected));
    EXPECT_EQ(NSPICTImageRep::imageRepWithData(dataOf(c.bytes)), nullptr);
  }
}

TEST_F(PictImageRepTest, EveryTruncationIsRefused) {
  const std::string whole = fourByTwo(true);
  // Lengths run from 0 to the size minus 2, so the longest piece tried has all of its pixels and
  // lacks only the end opcode.
  for (size_t length = 0; length + 1 < whole.size(); ++length) {
    SCOPED_TRACE(length);
    imaging::documents::PictImage image;
    // The view copies nothing, so every length reads from the one string, which outlives the loop.
    EXPECT_NE(imaging::documents::readPict(std::string_view(whole).substr(0, length), image),
              imaging::documents::PictResult::ok);
  }
}

}  // namespace
}  // namespace documents::test
