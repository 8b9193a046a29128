// Formats are told by their bytes, not by a name, and decode() dispatches
// on that.
#include <gtest/gtest.h>

#include <string>

#include "codecs/Codecs.h"
#include "test_images.h"

namespace codecs {
namespace {

// Checks that sniff() names a format from its leading bytes and that decode() picks its reader the
// same way. A table pairs byte strings with the expected format, including near misses that must
// come out as unknown. This helper turns text into bytes; signatures holding zero bytes are built
// as strings with an explicit length, because a plain literal would end at the first zero.
Bytes bytesOf(std::string s) {
  return Bytes(s.begin(), s.end());
}

TEST(SniffTest, SignaturesNameTheirFormats) {
  // A PICT file opens with a 512-byte header that may be all zeros, so its mark lies deeper: 2
  // bytes of size and 8 of frame put the version opcode at 512 + 10 = 522.
  Bytes pict(512 + 14, 0);
  pict[522] = 0x00;
  pict[523] = 0x11;
  pict[524] = 0x02;
  pict[525] = 0xFF;
  // The two letters and 12 more bytes make up the 14-byte file header. The next field, 0x28, is
  // the 40-byte size of the info header.
  Bytes bmp = bytesOf(std::string("BM") + std::string(12, '\0') + std::string("\x28\0\0\0", 4));
  // The first four bytes of an ftyp entry give the box size, which bounds the brands that count.
  // With a size of 0x18 = 24, the avif at offset 20 is inside and decides the format. With 0x10 =
  // 16, the heic at offset 16 is outside and must be ignored.
  struct Case {
    const char* name;
    Bytes data;
    Format expected;
  } cases[] = {
      {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0}, Format::png},
      {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, Format::jpeg},
      {"tiff little", bytesOf(std::string("II*\0", 4)), Format::tiff},
      {"tiff big", bytesOf(std::string("MM\0*", 4)), Format::tiff},
      {"gif", bytesOf("GIF89a"), Format::gif},
      {"bmp", bmp, Format::bmp},
      {"jp2", {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A}, Format::jp2},
      {"j2k", {0xFF, 0x4F, 0xFF, 0x51}, Format::j2k},
      {"pdf", bytesOf("%PDF-1.4"), Format::pdf},
      {"eps", bytesOf("%!PS-Adobe-3.0 EPSF-3.0"), Format::eps},
      {"pict", pict, Format::pict},
      {"heic",
       bytesOf(std::string("\0\0\0\x18"
                           "ftypheic\0\0\0\0mif1heic",
                           24)),
       Format::heif},
      {"heif mif1",
       bytesOf(std::string("\0\0\0\x10"
                           "ftypmif1\0\0\0\0",
                           16)),
       Format::heif},
      {"avif",
       bytesOf(std::string("\0\0\0\x14"
                           "ftypavif\0\0\0\0mif1",
                           20)),
       Format::avif},
      {"avif by a compatible brand",
       bytesOf(std::string("\0\0\0\x18"
                           "ftypmif1\0\0\0\0miafavif",
                           24)),
       Format::avif},
      {"webp", bytesOf(std::string("RIFF\x24\0\0\0WEBPVP8 ", 16)), Format::webp},
      {"mp4",
       bytesOf(std::string("\0\0\0\x18"
                           "ftypisom\0\0\0\0isomiso2",
                           24)),
       Format::unknown},
      {"brand past the ftyp box",
       bytesOf(std::string("\0\0\0\x10"
                           "ftypisom\0\0\0\0heic",
                           20)),
       Format::unknown},
      {"wave", bytesOf(std::string("RIFF\x24\0\0\0WAVEfmt ", 16)), Format::unknown},
      {"text", bytesOf("hello, world"), Format::unknown},
      {"BM without a header", bytesOf("BMP is not enough"), Format::unknown},
      {"empty", {}, Format::unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sniff(c.data), c.expected);
  }
}

TEST(SniffTest, DecodeDispatchesOnContentNotOnOrder) {
  Bitmap image = test::pattern(Layout{6, 4, 8, 3, false, ColorModel::rgb, false});
  Bytes png, bmp;
  ASSERT_EQ(encodePng(image, png), Result::ok);
  ASSERT_EQ(encodeBmp(image, bmp), Result::ok);
  // Both files hold the same image, so a result equal to the source shows that each reached a
  // reader that understands it.
  for (const Bytes* data : {&png, &bmp}) {
    Bitmap out;
    ASSERT_EQ(decode(*data, out), Result::ok);
    EXPECT_EQ(test::levels(out), test::levels(image));
  }
  Bitmap out;
  // Being recognised is not enough: sniff() knows a PDF, yet decode() has no bitmap to give for
  // it.
  EXPECT_EQ(decode(bytesOf("%PDF-1.4 not a bitmap"), out), Result::unsupported);
  EXPECT_FALSE(isBitmapFormat(Format::pdf));
  EXPECT_TRUE(isBitmapFormat(Format::j2k));
}

}  // namespace
}  // namespace codecs
