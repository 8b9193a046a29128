// Bitmaps read from and written to every format through the codec layer:
// decode, encode, decode again; lazy reading; pages; compressions.
#include <AppKit/NSColor.h>
#include <Foundation/NSNumber.h>

#include <fstream>
#include <iterator>

#include "imaging_fixtures.h"

namespace imaging::test {
namespace {

class BitmapCodecTest : public ImagingTest {};

NSBitmapImageRep* read(const codecs::Bytes& bytes) {
  return NSBitmapImageRep::imageRepWithData(dataOf(bytes));
}

// The largest difference of any channel over the bitmap; with a margin,
// away from the edges of the fixtures' halves (where lossy codecs blur).
int maxDifference(NSBitmapImageRep* a, NSBitmapImageRep* b, int margin = 0) {
  // A channel difference cannot exceed 255, so 999 fails any tolerance used here and stops the
  // loops from reading outside the smaller bitmap.
  if (a->pixelsWide() != b->pixelsWide() || a->pixelsHigh() != b->pixelsHigh()) return 999;
  int worst = 0;
  const int midX = int(a->pixelsWide() / 2), midY = int(a->pixelsHigh() / 2);
  for (int y = 0; y < a->pixelsHigh(); ++y)
    for (int x = 0; x < a->pixelsWide(); ++x) {
      // This leaves out a cross along both middle lines. For 24 by 16 with a margin of 4, columns
      // 9 to 15 and rows 5 to 11 are skipped, and the four corners are compared.
      if (margin && (std::abs(y - midY) < margin || std::abs(x - midX) < margin)) continue;
      RGBA p = pixel(a, x, y), q = pixel(b, x, y);
      for (int i = 0; i < 4; ++i)
        worst = std::max(worst, std::abs(p[i] - q[i]));
    }
  return worst;
}

// One case of the round trip: the codec format that makes the source bytes, the file type the
// representation writes, and whether the test image has transparency. The tolerance bounds both
// the distance from the fixture's colours and the loss between the two generations.
struct RoundTrip {
  const char* what;
  codecs::Format source;
  NSBitmapImageFileType type;
  bool alpha;
  int tolerance;  // 0: lossless
};

TEST_F(BitmapCodecTest, EveryFormatRoundTrips) {
  const RoundTrip cases[] = {
      {"PNG", codecs::Format::png, NSPNGFileType, true, 0},
      {"TIFF", codecs::Format::tiff, NSTIFFFileType, true, 0},
      {"BMP", codecs::Format::bmp, NSBMPFileType, false, 0},
      {"BMP with alpha", codecs::Format::bmp, NSBMPFileType, true, 0},
      {"GIF (two colours stay exact)", codecs::Format::gif, NSGIFFileType, false, 0},
      {"JPEG 2000 lossless", codecs::Format::jp2, NSJPEG2000FileType, false, 0},
      {"JPEG", codecs::Format::jpeg, NSJPEGFileType, false, 12},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.what);
    // The source bytes come straight from the codecs, so reading is checked against known colours
    // before the representation's own writer is tried.
    NSBitmapImageRep* first = read(encode(halves(24, 16, c.alpha), c.source));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pixelsWide(), 24);
    EXPECT_EQ(first->pixelsHigh(), 16);
    // Rows 2 and 13 lie well away from the colour change in the middle of 16 rows, where a lossy
    // codec blurs; column 3 is in the part that stays opaque.
    EXPECT_TRUE(near(pixel(first, 3, 2), kTop, c.tolerance));
    EXPECT_TRUE(near(pixel(first, 3, 13), kBottom, c.tolerance));
    NSData* again = first->representationUsingType(c.type, nullptr);
    ASSERT_NE(again, nullptr);
    NSBitmapImageRep* second = NSBitmapImageRep::imageRepWithData(again);
    ASSERT_NE(second, nullptr);
    // Lossless cases compare every pixel with no difference allowed; a lossy one leaves out 4
    // pixels on either side of the middle lines.
    EXPECT_LE(maxDifference(first, second, c.tolerance ? 4 : 0), c.tolerance);
    // The BMP case with alpha is left out of this check; its alpha is still compared between the
    // two generations above, as the fourth channel.
    if (c.alpha && c.type != NSBMPFileType) {
      EXPECT_TRUE(second->hasAlpha());
      EXPECT_EQ(pixel(second, 20, 3)[3], 0);
    }
  }
}

// An encode lends the pixels to the codecs rather than copying them; they
// come back to the same place, unchanged.
TEST_F(BitmapCodecTest, EncodingLeavesThePixelsWhereTheyWere) {
  NSBitmapImageRep* rep = read(encode(halves(24, 16, true), codecs::Format::png));
  ASSERT_NE(rep, nullptr);
  const unsigned char* where = rep->bitmapData();
  ASSERT_NE(where, nullptr);
  // This must be a copy, because the pointer leads to the live pixels that the encoders are lent.
  const std::vector<unsigned char> before(where, where + rep->bytesPerRow() * rep->pixelsHigh());
  for (NSBitmapImageFileType type : {NSPNGFileType, NSJPEGFileType, NSBMPFileType, NSGIFFileType}) {
    SCOPED_TRACE(int(type));
    EXPECT_NE(rep->representationUsingType(type, nullptr), nullptr);
    // The address is asserted before the bytes are compared: had the pixels moved, the old pointer
    // could lead to freed memory, so the test has to stop here.
    ASSERT_EQ(rep->bitmapData(), where);
    EXPECT_EQ(std::vector<unsigned char>(where, where + before.size()), before);
  }
}

// Pixels padded to 32 bits (what a context draws into) are lent squeezed
// together and spread out again: the encoders see the colours, and the
// bitmap gets back every byte, padding that differs from pixel to pixel
// included.
TEST_F(BitmapCodecTest, PaddedPixelsComeBackWithTheirPadding) {
  for (bool uniformPadding : {true, false}) {
    SCOPED_TRACE(uniformPadding);
    // Three samples of 8 bits in 32-bit pixels leave the fourth byte of each as padding, and 7
    // pixels of 4 bytes fill the 28-byte row exactly. Given no planes, the representation provides
    // the storage itself.
    NSBitmapImageRep* rep = objc_autorelease(NSBitmapImageRep::alloc()->initWithBitmapDataPlanes(
        nullptr, 7, 5, 8, 3, false, false, NSCalibratedRGBColorSpace, 28, 32));
    ASSERT_NE(rep, nullptr);
    unsigned char* where = rep->bitmapData();
    // As rows have no gap between them, one index runs over all 35 pixels. The casts wrap on
    // purpose: the last padding byte is 34 * 11 = 374, stored as 118. The colour channels follow
    // different formulas, so swapped or shifted samples show up.
    for (int i = 0; i < 7 * 5; ++i) {
      where[4 * i] = uint8_t(i * 7);
      where[4 * i + 1] = uint8_t(255 - i);
      where[4 * i + 2] = uint8_t(i * 3 + 1);
      where[4 * i + 3] = uniformPadding ? 0xA5 : uint8_t(i * 11);
    }
    const std::vector<unsigned char> before(where, where + 28 * 5);
    for (NSBitmapImageFileType type : {NSPNGFileType, NSBMPFileType, NSTIFFFileType}) {
      SCOPED_TRACE(int(type));
      NSData* data = rep->representationUsingType(type, nullptr);
      ASSERT_NE(data, nullptr);
      ASSERT_EQ(rep->bitmapData(), where);
      EXPECT_EQ(std::vector<unsigned char>(where, where + before.size()), before);
      NSBitmapImageRep* back = NSBitmapImageRep::imageRepWithData(data);
      ASSERT_NE(back, nullptr);
      // Were the padding taken for alpha, the decoded bitmap would differ in its fourth channel;
      // zero difference shows that it stayed out of the file.
      EXPECT_EQ(maxDifference(rep, back), 0);
    }
  }
}

// JPEG has no alpha channel, so transparent pixels must be given a colour. Column 13 of 16 lies in
// the transparent half: without properties it turns white, with the fallback property set to black
// it turns black. The tolerances allow for JPEG loss.
TEST_F(BitmapCodecTest, JpegFlattensTransparencyOntoTheFallbackColour) {
  NSBitmapImageRep* rep = read(encode(halves(16, 16, true), codecs::Format::png));
  ASSERT_NE(rep, nullptr);
  NSBitmapImageRep* white =
      NSBitmapImageRep::imageRepWithData(rep->representationUsingType(NSJPEGFileType, nullptr));
  ASSERT_NE(white, nullptr);
  EXPECT_FALSE(white->hasAlpha());
  EXPECT_TRUE(near(pixel(white, 13, 2), RGBA{255, 255, 255, 255}, 6));
  NSDictionary* black =
      NSDictionary::dictionaryWithObject(NSColor::blackColor(), NSImageFallbackBackgroundColor);
  NSBitmapImageRep* dark =
      NSBitmapImageRep::imageRepWithData(rep->representationUsingType(NSJPEGFileType, black));
  EXPECT_TRUE(near(pixel(dark, 13, 2), RGBA{0, 0, 0, 255}, 10));
}

TEST_F(BitmapCodecTest, JpegShrinksAsTheFactorFalls) {
  NSBitmapImageRep* rep = read(encode(gradient(96, 64), codecs::Format::png));
  ASSERT_NE(rep, nullptr);
  // Starting from the largest value lets the first length pass; from then on each file must be
  // strictly smaller than the one before, so the factors have to stay in falling order.
  NSUInteger previous = NSUIntegerMax;
  for (float factor : {1.0f, 0.8f, 0.5f, 0.2f, 0.0f}) {
    SCOPED_TRACE(factor);
    NSData* jpeg = rep->representationUsingType(
        NSJPEGFileType,
        NSDictionary::dictionaryWithObject(NSNumber::numberWithFloat(factor), NSImageCompressionFactor));
    ASSERT_NE(jpeg, nullptr);
    EXPECT_LT(jpeg->length(), previous);
    previous = jpeg->length();
    // Even the smallest keeps the halves apart.
    NSBitmapImageRep* back = NSBitmapImageRep::imageRepWithData(jpeg);
    // The permitted colour error widens from 16 to 60 once the factor drops below 0.5, where
    // quantisation is coarse.
    EXPECT_TRUE(near(pixel(back, 48, 8), pixel(rep, 48, 8), factor >= 0.5f ? 16 : 60));
  }
}

TEST_F(BitmapCodecTest, SixteenBitAndPalettePngs) {
  codecs::Bitmap deep;
  codecs::Layout l;
  l.width = 4;
  l.height = 2;
  l.bitsPerSample = 16;
  l.samplesPerPixel = 3;
  // The layout has to be filled in before this call, since the storage is sized from it; rows can
  // be written once it has succeeded.
  ASSERT_EQ(codecs::allocate(deep, l), codecs::Result::ok);
  // The two bytes of the sample differ, so a swapped order would read 0x3412 and a cut to 8 bits
  // would lose the 0x34. It is the red sample of the first pixel in the second row, which getPixel
  // addresses as (0, 1).
  reinterpret_cast<uint16_t*>(deep.row(1))[0] = 0x1234;
  NSBitmapImageRep* rep = read(encode(deep, codecs::Format::png));
  ASSERT_NE(rep, nullptr);
  EXPECT_EQ(rep->bitsPerSample(), 16);
  EXPECT_EQ(rep->bitsPerPixel(), 48);
  // getPixel fills one element per sample, so three are enough for a bitmap without alpha.
  NSUInteger p[3];
  rep->getPixel(p, 0, 1);
  EXPECT_EQ(p[0], 0x1234u);
  NSBitmapImageRep* back =
      NSBitmapImageRep::imageRepWithData(rep->representationUsingType(NSPNGFileType, nullptr));
  ASSERT_NE(back, nullptr);
  back->getPixel(p, 0, 1);
  EXPECT_EQ(p[0], 0x1234u);

  // The palette is expanded on reading: each row shows one entry, and because entries have their
  // own alpha the result has four samples per pixel rather than one index. In the last row just
  // the alpha is checked, as the colour of a fully transparent pixel carries no meaning.
  NSBitmapImageRep* palette = read(palettePng({{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}}, 5));
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->pixelsHigh(), 3);
  EXPECT_TRUE(palette->hasAlpha());
  EXPECT_EQ(palette->samplesPerPixel(), 4);
  EXPECT_TRUE(near(pixel(palette, 2, 0), RGBA{255, 0, 0, 255}, 0));
  EXPECT_TRUE(near(pixel(palette, 2, 1), RGBA{0, 255, 0, 128}, 0));
  EXPECT_EQ(pixel(palette, 2, 2)[3], 0);
}

TEST_F(BitmapCodecTest, EveryTiffPageIsARepresentation) {
  // The pages differ in size and just the second has alpha, so a page that is lost, repeated or
  // out of order shows up in the checks below.
  codecs::Bitmap a = halves(8, 6), b = halves(5, 9, true), c = gradient(3, 3);
  const codecs::Bitmap* pages[] = {&a, &b, &c};
  codecs::Bytes tiff;
  ASSERT_EQ(codecs::encodeTiff(pages, tiff), codecs::Result::ok);
  NSArray* reps = NSBitmapImageRep::imageRepsWithData(dataOf(tiff));
  ASSERT_EQ(reps->count(), 3u);
  const NSInteger sizes[3][2] = {{8, 6}, {5, 9}, {3, 3}};
  for (NSUInteger i = 0; i < 3; ++i) {
    auto* rep = static_cast<NSBitmapImageRep*>(reps->objectAtIndex(i));
    EXPECT_EQ(rep->pixelsWide(), sizes[i][0]);
    EXPECT_EQ(rep->pixelsHigh(), sizes[i][1]);
  }
  EXPECT_TRUE(static_cast<NSBitmapImageRep*>(reps->objectAtIndex(1))->hasAlpha());
  // Written back, every page again.
  NSData* again = NSBitmapImageRep::TIFFRepresentationOfImageRepsInArray(reps);
  EXPECT_EQ(NSBitmapImageRep::imageRepsWithData(again)->count(), 3u);
  // initWithData: takes the first.
  EXPECT_EQ(NSBitmapImageRep::imageRepWithData(dataOf(tiff))->pixelsWide(), 8);
}

TEST_F(BitmapCodecTest, TiffCompressionsThatFitTheDepth) {
  // One sample of one bit makes this the bitmap that the fax compressions accept. The zeros for
  // bytes per row and bits per pixel leave both to be worked out from the width and depth. The
  // reference from alloc is adopted, so it is released at the end of the test.
  NSRef<NSBitmapImageRep> bilevel =
      NSRef<NSBitmapImageRep>::adopt(NSBitmapImageRep::alloc()->initWithBitmapDataPlanes(
          nullptr, 16, 4, 1, 1, false, false, NSCalibratedWhiteColorSpace, 0, 0));
  NSBitmapImageRep* colour = read(encode(halves(16, 8), codecs::Format::png));
  NSBitmapImageRep* withAlpha = read(encode(halves(16, 8, true), codecs::Format::png));
  // Each row names a compression and says which of the three bitmaps can take it; the same flags
  // then predict what the written file contains.
  struct Case {
    NSTIFFCompression compression;
    bool bilevel, colour, alpha;
  };
  // JPEG takes a bilevel bitmap widened to 8 bits; never one with alpha.
  const Case cases[] = {
      {NSTIFFCompressionNone, true, true, true},        {NSTIFFCompressionLZW, true, true, true},
      {NSTIFFCompressionPackBits, true, true, true},    {NSTIFFCompressionCCITTFAX3, true, false, false},
      {NSTIFFCompressionCCITTFAX4, true, false, false}, {NSTIFFCompressionJPEG, true, true, false},
      {NSTIFFCompressionNEXT, false, false, false},     {NSTIFFCompressionOldJPEG, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.compression);
    EXPECT_EQ(bilevel->canBeCompressedUsing(c.compression), c.bilevel);
    EXPECT_EQ(colour->canBeCompressedUsing(c.compression), c.colour);
    EXPECT_EQ(withAlpha->canBeCompressedUsing(c.compression), c.alpha);
    // A compression that does not fit writes the bitmap uncompressed.
    for (const auto& [rep, fits] : {std::pair{colour, c.colour}, std::pair{withAlpha, c.alpha}}) {
      NSData* tiff = rep->TIFFRepresentationUsingCompression(c.compression, 0.9f);
      ASSERT_NE(tiff, nullptr);
      NSBitmapImageRep* back = NSBitmapImageRep::imageRepWithData(tiff);
      // Loss is allowed just where JPEG is really used. The bitmap with alpha asked for JPEG falls
      // back to no compression, so it must come back exactly.
      const bool lossy = fits && c.compression == NSTIFFCompressionJPEG;
      EXPECT_LE(maxDifference(rep, back, lossy ? 4 : 0), lossy ? 12 : 0);
      // The method is read from the file written, not from the request: CCITTFAX4 on the colour
      // bitmap must report NSTIFFCompressionNone, LZW must report LZW.
      EXPECT_EQ(static_cast<NSNumber*>(back->valueForProperty(NSImageCompressionMethod))->integerValue(),
                NSInteger(fits ? c.compression : NSTIFFCompressionNone));
    }
  }
  // The property picks the compression of TIFFRepresentation.
  colour->setProperty(NSImageCompressionMethod, NSNumber::numberWithInt(NSTIFFCompressionLZW));
  // No compression is passed here, so LZW in the file can come just from the property stored
  // above.
  NSBitmapImageRep* lzw = NSBitmapImageRep::imageRepWithData(colour->TIFFRepresentation());
  EXPECT_EQ(static_cast<NSNumber*>(lzw->valueForProperty(NSImageCompressionMethod))->integerValue(),
            NSInteger(NSTIFFCompressionLZW));
}

TEST_F(BitmapCodecTest, ReadingIsLazyUntilPixelsAreNeeded) {
  // This counter is shared by all representations, while decodeStats belongs to one. Checking both
  // catches a decode done through some other object.
  uint64_t before = NSBitmapImageRep::totalDecodeCount();
  for (codecs::Format f : {codecs::Format::png, codecs::Format::jpeg, codecs::Format::gif,
                           codecs::Format::bmp, codecs::Format::tiff}) {
    SCOPED_TRACE(codecs::toString(f));
    NSBitmapImageRep* rep = read(encode(halves(30, 20), f));
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(rep->pixelsWide(), 30);
    EXPECT_EQ(rep->pixelsHigh(), 20);
    EXPECT_EQ(rep->size().width, 30);
    // Width, height and size in points have been asked for by now and must have been answered
    // without decoding the pixels.
    EXPECT_EQ(rep->decodeStats().fullDecodes, 0u);
    EXPECT_EQ(NSBitmapImageRep::totalDecodeCount(), before);
    // Asking for the pixels triggers the single full decode; the row length asked for afterwards
    // must come from the decoded bitmap without a second one.
    ASSERT_NE(rep->bitmapData(), nullptr);
    EXPECT_EQ(rep->decodeStats().fullDecodes, 1u);
    rep->bytesPerRow();
    EXPECT_EQ(rep->decodeStats().fullDecodes, 1u);
    // The decode just made has raised the shared counter, so the baseline is taken again before
    // the next format.
    before = NSBitmapImageRep::totalDecodeCount();
  }
}

TEST_F(BitmapCodecTest, TheResolutionGivesTheSizeInPoints) {
  codecs::Bitmap b = halves(144, 72);
  b.dpiX = 144;
  b.dpiY = 144;
  for (codecs::Format f :
       {codecs::Format::png, codecs::Format::jpeg, codecs::Format::tiff, codecs::Format::bmp}) {
    SCOPED_TRACE(codecs::toString(f));
    NSBitmapImageRep* rep = read(encode(b, f));
    ASSERT_NE(rep, nullptr);
    // Points are 1/72 inch, so 144 pixels at 144 dpi make 144 * 72 / 144 = 72. The margin is for
    // rounding in the file: PNG and BMP store whole pixels per metre, 5669 instead of 5669.29,
    // which gives about 72.004. The pixel count is unaffected.
    EXPECT_NEAR(rep->size().width, 72, 0.5);
    EXPECT_NEAR(rep->size().height, 36, 0.5);
    EXPECT_EQ(rep->pixelsWide(), 144);
  }
  // Without a resolution: 72 dpi.
  EXPECT_EQ(read(encode(halves(10, 10), codecs::Format::gif))->size().width, 10);
}

TEST_F(BitmapCodecTest, BadInputGivesNil) {
  const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(NSBitmapImageRep::imageRepWithData(NSData::dataWithBytes(junk, sizeof junk)), nullptr);
  EXPECT_EQ(NSBitmapImageRep::imageRepWithData(nullptr), nullptr);
  EXPECT_EQ(NSBitmapImageRep::imageRepWithData(NSData::data()), nullptr);
  EXPECT_FALSE(NSBitmapImageRep::canInitWithData(NSData::dataWithBytes(junk, sizeof junk)));
  EXPECT_EQ(NSBitmapImageRep::imageRepsWithData(NSData::dataWithBytes(junk, sizeof junk))->count(), 0u);
  // A header that promises pixels the data does not hold.
  codecs::Bytes png = encode(halves(40, 40), codecs::Format::png);
  // The PNG signature and header chunk take 8 + 25 = 33 bytes, so 60 bytes keep the dimensions but
  // not the image data.
  png.resize(60);
  NSBitmapImageRep* cut = NSBitmapImageRep::imageRepWithData(dataOf(png));
  // Reading is lazy, so both outcomes are accepted: refusing the data at once, or giving a
  // representation that fails when its pixels are needed. In the second case pixels, image and
  // encoding must all be null.
  if (cut) {
    EXPECT_EQ(cut->bitmapData(), nullptr);
    EXPECT_EQ(cut->CGImage(), nullptr);
    EXPECT_EQ(cut->representationUsingType(NSPNGFileType, nullptr), nullptr);
  }
  // Truncated in every format: never a crash.
  for (codecs::Format f : {codecs::Format::png, codecs::Format::jpeg, codecs::Format::gif,
                           codecs::Format::bmp, codecs::Format::tiff, codecs::Format::jp2}) {
    codecs::Bytes bytes = encode(halves(20, 20), f);
    // The cuts fall near the start, in the middle and one byte before the end, to stop the
    // decoders at different stages.
    for (size_t n : {size_t(8), bytes.size() / 2, bytes.size() - 1}) {
      codecs::Bytes part(bytes.begin(), bytes.begin() + long(n));
      // Nothing is asserted about the result, since a cut file may be refused or partly readable;
      // the calls inside force the delayed decode and an encode, and merely have to return.
      if (NSBitmapImageRep* rep = NSBitmapImageRep::imageRepWithData(dataOf(part))) {
        rep->bitmapData();
        rep->TIFFRepresentation();
      }
    }
  }
}

TEST_F(BitmapCodecTest, FilesKeptAsFixturesRead) {
  for (const char* name : {"cmyk.jpg", "bilevel-g4.tif", "planar16-packbits.tif", "rle8.bmp", "lossy.j2k"}) {
    SCOPED_TRACE(name);
    std::ifstream in(fixturePath(name), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    codecs::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A fixture that cannot be opened gives no bytes; stopping here tells a missing file from a
    // decoder failure.
    ASSERT_FALSE(bytes.empty());
    NSBitmapImageRep* rep = read(bytes);
    ASSERT_NE(rep, nullptr);
    // A representation alone would prove no more than a readable header, so the pixels, the image
    // and a new encoding are asked for as well.
    EXPECT_NE(rep->bitmapData(), nullptr);
    EXPECT_NE(rep->CGImage(), nullptr);
    EXPECT_NE(rep->TIFFRepresentation(), nullptr);
  }
}

}  // namespace
}  // namespace imaging::test
