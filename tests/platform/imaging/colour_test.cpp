// Files' colour spaces through imaging: a PNG's gamma, a CMYK JPEG's
// profile, and the profiles encoders write.
#include <AppKit/NSColorSpace.h>
#include <AppKit/NSImage.h>
#include <lcms2.h>

#include <cstring>

#include "codecs/jpeg/Jpeg.h"
#include "codecs/png/Png.h"
#include "codecs/tiff/Tiff.h"
#include "colour/Profile.h"
#include "imaging_fixtures.h"

namespace imaging::test {
namespace {

// Checks that colour profiles in files affect drawing and are written back correctly. Small
// bitmaps are encoded with a chosen gamma or profile, loaded as reps and drawn into a canvas,
// whose pixels are compared with values worked out separately. The last two tests go the other way
// and read the profile from a written TIFF, where unconverted pixels must keep their source
// profile and pixels converted by drawing must carry sRGB.
class ColourTest : public ImagingTest {};

codecs::Bitmap Flat(uint32_t w, uint32_t h, std::initializer_list<uint8_t> rgb) {
  codecs::Bitmap b;
  // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
  // function that returns one.
  EXPECT_EQ(codecs::allocate(b, codecs::Layout{w, h, 8, 3, false, codecs::ColorModel::rgb, false}),
            codecs::Result::ok);
  // Repeats the three components by byte index, so byte 4 is the green of the second pixel. This
  // relies on rows being whole triples without padding, and on the list holding three values.
  for (size_t i = 0; i < b.pixels.size(); ++i)
    b.pixels[i] = rgb.begin()[i % 3];
  return b;
}

NSBitmapImageRep* Read(const codecs::Bytes& bytes) {
  return NSBitmapImageRep::imageRepWithData(dataOf(bytes));
}

// The rep drawn into a fresh canvas of its size.
NSRef<NSBitmapImageRep> Drawn(NSBitmapImageRep* rep) {
  // Canvas and target rectangle both use the pixel counts and not the size in points, so a pixel
  // maps to a pixel and no scaling blurs the values compared.
  NSRef<NSBitmapImageRep> target = canvas(int(rep->pixelsWide()), int(rep->pixelsHigh()));
  drawInto(target.get(), [&] {
    // The qualified name picks the base class's drawInRect and bypasses any override.
    rep->NSImageRep::drawInRect(NSMakeRect(0, 0, CGFloat(rep->pixelsWide()), CGFloat(rep->pixelsHigh())));
  });
  return target;
}

// Reads the profile with the codec directly, so the result is the bytes stored in the file. It is
// empty when the file has no profile.
std::vector<uint8_t> ProfileOf(NSData* tiff) {
  codecs::Bitmap b;
  EXPECT_EQ(codecs::decodeTiff({static_cast<const uint8_t*>(tiff->bytes()), size_t(tiff->length())}, b),
            codecs::Result::ok);
  return b.iccProfile;
}

TEST_F(ColourTest, ALinearPngDrawsBrighterInSrgb) {
  codecs::Bytes png;
  codecs::PngOptions options;
  // Gamma 1.0 marks the samples as linear. 0x80 is 128 / 255 = 0.502, and the sRGB curve gives
  // 1.055 * 0.502^(1/2.4) - 0.055 = 0.737, which is 188 or 0xBC.
  options.gamma = 1.0;
  ASSERT_EQ(codecs::encodePng(Flat(4, 4, {0x80, 0x80, 0x80}), png, options), codecs::Result::ok);
  NSRef<NSBitmapImageRep> drawn = Drawn(Read(png));
  // Linear 0.5 is sRGB's 0xBC.
  EXPECT_TRUE(near(pixel(drawn.get(), 1, 1), {0xBC, 0xBC, 0xBC, 255}, 1));
}

TEST_F(ColourTest, EveryFormatWithAProfileDrawsThroughIt) {
  // Linear 0x80 in each format that carries a profile draws as sRGB 0xBC.
  codecs::Bitmap b = Flat(8, 8, {0x80, 0x80, 0x80});
  // The TIFF encoder is called without options and takes the profile from the bitmap, while the
  // PNG and JPEG calls are given it through theirs.
  b.iccProfile = colour::Profile::linearRGB()->icc();
  codecs::Bytes png, tiff, jpeg;
  codecs::PngOptions pngOptions;
  pngOptions.iccProfile = b.iccProfile;
  ASSERT_EQ(codecs::encodePng(b, png, pngOptions), codecs::Result::ok);
  ASSERT_EQ(codecs::encodeTiff(b, tiff), codecs::Result::ok);
  codecs::JpegOptions jpegOptions;
  jpegOptions.compressionFactor = 1;
  jpegOptions.iccProfile = b.iccProfile;
  ASSERT_EQ(codecs::encodeJpeg(b, jpeg, jpegOptions), codecs::Result::ok);
  const struct {
    const char* what;
    // A reference, so the encoded bytes must exist before the table and outlive it.
    const codecs::Bytes& file;
  } cases[] = {{"PNG", png}, {"TIFF", tiff}, {"JPEG", jpeg}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    NSBitmapImageRep* rep = Read(k.file);
    ASSERT_NE(rep, nullptr);
    EXPECT_TRUE(near(pixel(Drawn(rep).get(), 4, 4), {0xBC, 0xBC, 0xBC, 255}, 1));
  }
}

TEST_F(ColourTest, UntaggedAndSrgbPngsDrawAsStored) {
  const codecs::Bitmap b = halves(6, 4);
  codecs::Bytes plain, srgb;
  ASSERT_EQ(codecs::encodePng(b, plain), codecs::Result::ok);
  codecs::PngOptions options;
  options.iccProfile = colour::Profile::sRGB()->icc();
  ASSERT_EQ(codecs::encodePng(b, srgb, options), codecs::Result::ok);
  for (const codecs::Bytes* file : {&plain, &srgb}) {
    NSRef<NSBitmapImageRep> drawn = Drawn(Read(*file));
    // With no profile the samples are taken as sRGB, so both files must draw without any change,
    // hence the tolerance of 0. Row 0 is the top row.
    EXPECT_TRUE(near(pixel(drawn.get(), 1, 0), kTop, 0));
    EXPECT_TRUE(near(pixel(drawn.get(), 1, 3), kBottom, 0));
  }
}

TEST_F(ColourTest, ACmykJpegDrawsThroughItsProfile) {
  const colour::ProfileRef own = colour::builtCMYK();
  ASSERT_TRUE(own);
  codecs::Bitmap cmyk;
  ASSERT_EQ(codecs::allocate(cmyk, codecs::Layout{8, 8, 8, 4, false, codecs::ColorModel::cmyk, false}),
            codecs::Result::ok);
  // Four CMYK pixels of 4 bytes, repeated twice across a row of 8: no ink, full cyan, a red mix
  // and a muted mix with some black.
  const uint8_t inks[] = {0, 0, 0, 0, 255, 0, 0, 0, 0, 200, 180, 0, 30, 60, 90, 40};
  for (size_t i = 0; i < cmyk.pixels.size(); ++i)
    cmyk.pixels[i] = inks[i % sizeof inks];
  codecs::Bytes jpeg;
  codecs::JpegOptions options;
  options.compressionFactor = 1;
  options.iccProfile = own->icc();
  ASSERT_EQ(codecs::encodeJpeg(cmyk, jpeg, options), codecs::Result::ok);
  codecs::Bitmap decoded;
  // JPEG is lossy, so the expected colours are computed from the decoded samples and not from the
  // inks above.
  ASSERT_EQ(codecs::decodeJpeg(jpeg, decoded), codecs::Result::ok);

  // The reference conversion goes straight through lcms2 from the same profile to sRGB,
  // independently of the drawing code under test.
  cmsHTRANSFORM t = cmsCreateTransform(own->handle(), TYPE_CMYK_8, colour::Profile::sRGB()->handle(),
                                       TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  ASSERT_NE(t, nullptr);
  NSBitmapImageRep* rep = Read(jpeg);
  ASSERT_NE(rep, nullptr);
  EXPECT_EQ(rep->colorSpace()->colorSpaceModel(), NSCMYKColorSpaceModel);
  NSRef<NSBitmapImageRep> drawn = Drawn(rep);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint8_t want[3];
      cmsDoTransform(t, decoded.row(uint32_t(y)) + x * 4, want, 1);
      SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
      EXPECT_TRUE(near(pixel(drawn.get(), x, y), {want[0], want[1], want[2], 255}, 1));
    }
  cmsDeleteTransform(t);
}

TEST_F(ColourTest, EncodersKeepTheProfileOfUnconvertedPixels) {
  const std::vector<uint8_t>& wide = colour::Profile::genericRGB()->icc();
  codecs::Bytes png;
  codecs::PngOptions options;
  options.iccProfile = wide;
  ASSERT_EQ(codecs::encodePng(halves(6, 4), png, options), codecs::Result::ok);
  NSBitmapImageRep* rep = Read(png);
  ASSERT_NE(rep, nullptr);
  EXPECT_EQ(ProfileOf(rep->TIFFRepresentation()), wide);
  NSData* icc = rep->colorSpace()->ICCProfileData();
  ASSERT_NE(icc, nullptr);
  // Only the length is compared here; the byte-for-byte comparison is the one on the TIFF above.
  EXPECT_EQ(icc->length(), wide.size());
}

TEST_F(ColourTest, ConvertedPixelsAreWrittenAsSrgb) {
  codecs::Bytes linear, plain;
  codecs::PngOptions options;
  options.iccProfile = colour::Profile::linearRGB()->icc();
  ASSERT_EQ(codecs::encodePng(Flat(4, 4, {0x80, 0x40, 0x20}), linear, options), codecs::Result::ok);
  ASSERT_EQ(codecs::encodePng(Flat(4, 4, {0x80, 0x40, 0x20}), plain), codecs::Result::ok);
  struct Case {
    const char* what;
    const codecs::Bytes* file;
    bool tagged;
  };
  for (const Case& k : {Case{"linear", &linear, true}, Case{"untagged", &plain, false}}) {
    SCOPED_TRACE(k.what);
    NSBitmapImageRep* rep = Read(*k.file);
    NSRef<NSImage> image = NSRef<NSImage>::adopt(NSImage::alloc()->initWithSize(NSMakeSize(4, 4)));
    // Drawing into the focused image converts the pixels to its space. The focus is released
    // before the TIFF is requested, so the drawing is complete by then.
    image->lockFocus();
    rep->NSImageRep::drawInRect(NSMakeRect(0, 0, 4, 4));
    image->unlockFocus();
    const std::vector<uint8_t> written = ProfileOf(image->TIFFRepresentation());
    // A tagged source must give a file marked sRGB, because its pixels were converted. An untagged
    // source is written without a profile, so none is made up for it.
    if (k.tagged)
      EXPECT_EQ(written, colour::Profile::sRGB()->icc());
    else
      EXPECT_TRUE(written.empty());
  }
}

}  // namespace
}  // namespace imaging::test
