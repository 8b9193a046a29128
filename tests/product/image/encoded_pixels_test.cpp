// What the encoders and derived images give for images a user meets: every
// decoded layout, high-resolution images, pixels that fail to decode, TIFF
// compressions that do not fit, unusable scaling targets.
#include "PluginTest.h"

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSGraphics.h>
#include <Foundation/NSData.h>
#include <Foundation/NSNumber.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace qrxtest {
namespace {

// Apart from the scaling-target test, which takes a ready image, each test here loads bytes
// through the plugin, encodes or scales the image by a host call, and judges what comes back.
// TiffOfLayout and FileBytes supply the bytes, ImageOfBytes turns them into a host value, and
// Decoded reads an encoding back as a bitmap, so the checks see what another reader of the data
// would see. Native objects used to build input live inside an autorelease pool, and plain byte
// vectors carry the result out of it. Encoders are listed in direct and MT form because both must
// meet the same expectations.
constexpr const char* kEveryEncoder[] = {
    "GIFRepresentation as Memoryblock",    "BMPRepresentation as Memoryblock",
    "PNGRepresentation as Memoryblock",    "JPEGRepresentation as Memoryblock",
    "TIFFRepresentation as Memoryblock",   "GIFRepresentationMT as Memoryblock",
    "BMPRepresentationMT as Memoryblock",  "PNGRepresentationMT as Memoryblock",
    "JPEGRepresentationMT as Memoryblock", "TIFFRepresentationMT as Memoryblock",
};
// The three scaling members share a name and differ in their parameters, so the full signature is
// what tells Call which one is meant.
constexpr const char* kScale2 = "imageByScalingToSize(width as double, height as double) as NSImageQRX";
constexpr const char* kScale3 =
    "imageByScalingToSize(width as double, height as double, fraction as double) as NSImageQRX";
constexpr const char* kScale5 =
    "imageByScalingToSize(width as double, height as double, fraction as double, flip as boolean, "
    "proportionally as boolean) as NSImageQRX";
constexpr const char* kTiffWith =
    "TIFFRepresentationUsingCompression(comp as integer, factor as double) as Memoryblock";
constexpr const char* kTiffWithMT =
    "TIFFRepresentationUsingCompressionMT(comp as integer, factor as double) as Memoryblock";

// A bitmap of a layout, red on top and blue below (half transparent below
// where it has alpha), as TIFF bytes.
std::vector<std::uint8_t> TiffOfLayout(NSInteger bits, NSInteger samples, bool alpha, NSString* space,
                                       NSBitmapFormat format, NSInteger width = 16, NSInteger height = 12) {
  AutoreleasePoolScope pool;
  // The bitmap comes from alloc and init with one reference owned here; adopt takes that reference
  // over without adding another, so it is released on every return path.
  NSRef<NSBitmapImageRep> rep =
      NSRef<NSBitmapImageRep>::adopt(NSBitmapImageRep::alloc()->initWithBitmapDataPlanes(
          nullptr, width, height, bits, samples, alpha, false, space, format, 0, 0));
  // A layout AppKit will not build gives no bytes, which the layout test reports as an empty case
  // instead of crashing on a null bitmap.
  if (!rep) return {};
  // Row 0 is the top. With the default height of 12, rows 0 to 5 become red and rows 6 to 11 blue.
  for (NSInteger y = 0; y < height; ++y)
    for (NSInteger x = 0; x < width; ++x)
      rep->setColor(y < height / 2 ? NSColor::colorWithCalibratedRed(1, 0, 0, 1)
                                   : NSColor::colorWithCalibratedRed(0, 0, 1, alpha ? 0.5 : 1),
                    x, y);
  NSData* tiff = rep->TIFFRepresentation();
  if (!tiff) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(tiff->bytes());
  // The bytes are copied before the pool drains: the return value is built first, then the locals
  // go, and with them the autoreleased data that the pointer refers to.
  return {bytes, bytes + tiff->length()};
}

// A file that cannot be opened gives an empty vector, not an error, so callers have to check for
// that.
std::vector<std::uint8_t> FileBytes(const std::string& name) {
  std::ifstream in(std::string(QRX_SOURCE_DIR) + "/tests/data/codecs/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EncodedPixelsTest : public PluginTest {
 protected:
  host::Value ImageOfBytes(const std::vector<std::uint8_t>& bytes) {
    const host::CallResult image = Shared("imageWithData(data as memoryblock) as NSImageQRX", {Block(bytes)});
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. After a failure the caller still goes on with whatever value the call gave.
    EXPECT_TRUE(image.ok() && !image.raised() && !image.value().isNil()) << image.describe();
    return image.value();
  }
  // The bitmap the encoded bytes read back as (autoreleased; nil for none).
  NSBitmapImageRep* Decoded(const host::CallResult& result) {
    if (!result.ok() || result.raised() || result.value().isNil()) return nullptr;
    const std::vector<std::uint8_t> bytes = BytesOf(result.value());
    // dataWithBytes copies, so the bitmap does not depend on the local vector that ends with this
    // function.
    return NSBitmapImageRep::imageRepWithData(NSData::dataWithBytes(bytes.data(), bytes.size()));
  }
};

TEST_F(EncodedPixelsTest, EveryDecodedLayoutEncodesInEveryFormat) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"16-bit RGB", TiffOfLayout(16, 3, false, NSCalibratedRGBColorSpace, 0)},
      {"16-bit RGBA",
       TiffOfLayout(16, 4, true, NSCalibratedRGBColorSpace, NSAlphaNonpremultipliedBitmapFormat)},
      {"float RGBA", TiffOfLayout(32, 4, true, NSCalibratedRGBColorSpace,
                                  NSFloatingPointSamplesBitmapFormat | NSAlphaNonpremultipliedBitmapFormat)},
      {"float grey",
       TiffOfLayout(32, 1, false, NSCalibratedWhiteColorSpace, NSFloatingPointSamplesBitmapFormat)},
      {"8-bit grey with alpha", TiffOfLayout(8, 2, true, NSCalibratedWhiteColorSpace, 0)},
      {"16-bit grey", TiffOfLayout(16, 1, false, NSCalibratedWhiteColorSpace, 0)},
      {"CMYK", TiffOfLayout(8, 4, false, NSDeviceCMYKColorSpace, 0)},
      {"16-bit CMYK", TiffOfLayout(16, 4, false, NSDeviceCMYKColorSpace, 0)},
      {"half-float RGB", FileBytes("half-float.tif")},
      {"palette", TestImage(2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    const host::Value image = ImageOfBytes(c.bytes);
    // The expected width is read from the loaded image because the cases differ: the generated
    // layouts are 16 pixels wide, while the half-float file and the palette image bring their own
    // width. An image without representations gives 0, which no decoded bitmap matches.
    const NSInteger width =
        ImageOf(image)->representations()->count()
            ? static_cast<NSImageRep*>(ImageOf(image)->representations()->objectAtIndex(0))->pixelsWide()
            : 0;
    for (const char* encoder : kEveryEncoder) {
      SCOPED_TRACE(encoder);
      NSBitmapImageRep* back = Decoded(Call(image, encoder));
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->pixelsWide(), width);
    }
  }
}

// A 400 x 300 pixel image at 288 dpi is 100 x 75 points; what the opaque
// encoders flatten keeps its pixels and its resolution.
TEST_F(EncodedPixelsTest, JPEGAndBMPKeepThePixelsOfAHighResolutionImage) {
  std::vector<std::uint8_t> tiff;
  {
    AutoreleasePoolScope pool;
    NSRef<NSBitmapImageRep> rep =
        NSRef<NSBitmapImageRep>::adopt(NSBitmapImageRep::alloc()->initWithBitmapDataPlanes(
            nullptr, 400, 300, 8, 4, true, false, NSCalibratedRGBColorSpace, 0, 0));
    ASSERT_TRUE(rep);
    for (NSInteger y = 0; y < 300; ++y)
      for (NSInteger x = 0; x < 400; ++x)
        rep->setColor(y < 150 ? NSColor::colorWithCalibratedRed(1, 0, 0, 1)
                              : NSColor::colorWithCalibratedRed(0, 0, 1, 0.5),
                      x, y);
    // Changes the size in points and leaves the pixels alone. The resolution follows from the two:
    // 400 pixels over 100 points is 4 pixels a point, and 4 x 72 is 288 dpi.
    rep->setSize(NSMakeSize(100, 75));
    NSData* data = rep->TIFFRepresentation();
    const auto* bytes = static_cast<const std::uint8_t*>(data->bytes());
    tiff.assign(bytes, bytes + data->length());
  }
  const host::Value image = ImageOfBytes(tiff);
  // Without this the checks below would prove little: had the resolution been lost on loading,
  // points and pixels would be equal and an encoder that draws by point size would still give 400
  // pixels.
  ASSERT_EQ(ImageOf(image)->size().width, 100.0f);
  for (const char* encoder : {"JPEGRepresentation as Memoryblock", "BMPRepresentation as Memoryblock",
                              "JPEGRepresentationMT as Memoryblock", "BMPRepresentationMT as Memoryblock"}) {
    SCOPED_TRACE(encoder);
    NSBitmapImageRep* back = Decoded(Call(image, encoder));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pixelsWide(), 400);
    EXPECT_EQ(back->pixelsHigh(), 300);
    // The tolerance covers formats that round the resolution. BMP, for one, states whole pixels
    // per metre: 288 dpi is 11338.58, stored as 11339, which reads back as about 99.996 points.
    EXPECT_NEAR(back->size().width, 100, 0.5);
    EXPECT_NEAR(back->size().height, 75, 0.5);
    // Upright: red on top; the half-transparent blue over white below.
    NSUInteger top[4] = {}, bottom[4] = {};
    // Rows 10 and 290 lie far from the colour edge at row 150, so JPEG artefacts along that edge
    // do not reach the samples.
    back->getPixel(top, 200, 10);
    back->getPixel(bottom, 200, 290);
    EXPECT_GT(top[0], 230u);
    EXPECT_LT(top[2], 30u);
    // Blue at alpha 0.5 over white leaves red at 0 x 0.5 + 255 x 0.5, about 128, and blue at 255.
    // Dropping the alpha would give red 0, and blending over black would give blue 128. The margin
    // of 8 is for JPEG loss.
    EXPECT_NEAR(double(bottom[0]), 128, 8);
    EXPECT_GT(bottom[2], 230u);
  }
}

// A file whose header reads but whose pixels do not: nil from every
// encoder and every derived image, never an empty picture.
TEST_F(EncodedPixelsTest, PixelsThatDoNotDecodeGiveNil) {
  std::vector<std::uint8_t> png;
  {
    AutoreleasePoolScope pool;
    std::vector<std::uint8_t> tiff = TiffOfLayout(8, 4, true, NSCalibratedRGBColorSpace, 0, 64, 64);
    // The TIFF is only a way to get a bitmap with known content; the PNG made from it is what gets
    // cut short.
    NSBitmapImageRep* rep =
        NSBitmapImageRep::imageRepWithData(NSData::dataWithBytes(tiff.data(), tiff.size()));
    ASSERT_NE(rep, nullptr);
    NSData* data = rep->representationUsingType(NSPNGFileType, nullptr);
    const auto* bytes = static_cast<const std::uint8_t*>(data->bytes());
    png.assign(bytes, bytes + data->length() / 2);  // the header and half the pixels
  }
  const host::Value image = ImageOfBytes(png);
  ASSERT_NEAR(ImageOf(image)->size().width, 64.0f, 0.1);  // the header read
  for (const char* encoder : kEveryEncoder) {
    SCOPED_TRACE(encoder);
    const host::CallResult r = Call(image, encoder);
    // Giving nil must be an ordinary result, so a failed call or a raised exception ends the test
    // before the value is looked at.
    ASSERT_TRUE(r.ok() && !r.raised()) << r.describe();
    EXPECT_TRUE(r.value().isNil());
  }
  // All four calls are made while the list is built, before the first result is checked. The
  // five-parameter form asks for 64 x 64, the image's own size, so keeping the size is no way
  // round decoding.
  for (const host::CallResult& r :
       {Call(image, kScale2, {32.0, 32.0}), Call(image, kScale3, {32.0, 32.0, 0.5}),
        Call(image, kScale5, {64.0, 64.0, 1.0, true, false}),
        Call(image, "imageByFadingToFraction(fraction as double) as NSImageQRX", {0.5})}) {
    ASSERT_TRUE(r.ok() && !r.raised()) << r.describe();
    EXPECT_TRUE(r.value().isNil());
  }
}

TEST_F(EncodedPixelsTest, UnusableScalingTargetsGiveNil) {
  const host::Value image = LoadedImage();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each row is a target that must give nil. NaN has rows of its own because every ordered
  // comparison with it is false, so a test such as w <= 0 lets it through. 1e6 x 1e6 has usable
  // sides but 1e12 pixels, and in 1e7 x 10 one side alone is too large, even when fitted.
  const struct {
    double w, h;
    bool proportionally;
  } targets[] = {
      {0, 0, false},    {0, 10, false},    {10, 0, false},   {-5, 10, false}, {10, -5, false},
      {nan, 10, false}, {10, nan, false},  {inf, 10, false}, {0, 10, true},   {-8, -6, true},
      {nan, nan, true}, {1e6, 1e6, false}, {1e7, 10, true},
  };
  for (const auto& t : targets) {
    SCOPED_TRACE(testing::Message() << t.w << " x " << t.h << (t.proportionally ? " fitted" : ""));
    // Full fraction and no flip, so the target and the proportional flag are all that varies
    // between rows.
    const host::CallResult r = Call(image, kScale5, {t.w, t.h, 1.0, false, t.proportionally});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r.raised()) << r.describe();
    EXPECT_TRUE(r.value().isNil());
  }
  // A target below a pixel still makes an image.
  const host::CallResult tiny = Call(image, kScale5, {0.5, 0.5, 1.0, false, false});
  ASSERT_TRUE(tiny.ok() && !tiny.raised()) << tiny.describe();
  EXPECT_FALSE(tiny.value().isNil());
}

// Each compression writes its own tag where it fits the image; what does
// not fit (or cannot be written, or is unknown) is written uncompressed.
TEST_F(EncodedPixelsTest, TiffCompressionTagIsTheOneAskedForWhereItFits) {
  const host::Value colour = ImageOfBytes(TiffOfLayout(8, 3, false, NSCalibratedRGBColorSpace, 0));
  const host::Value alpha = ImageOfBytes(TiffOfLayout(8, 4, true, NSCalibratedRGBColorSpace, 0));
  // The two flags say whether the requested tag must survive for the opaque and for the alpha
  // image. Compression 6, for example, must read back as 6 without alpha and as 1 with it.
  const struct {
    int compression;
    bool colour, alpha;
  } cases[] = {
      {1, true, true},       {2, false, false},     {3, false, false}, {4, false, false},
      {5, true, true},       {6, true, false},      {7, false, false}, {32766, false, false},
      {32773, true, true},   {32865, false, false}, {0, false, false}, {-1, false, false},
      {12345, false, false},
  };
  for (const auto& c : cases) {
    // The pairs hold pointers to the two images, and the trace below compares those addresses to
    // tell which image is in use.
    for (const auto& [image, fits] : {std::pair{&colour, c.colour}, std::pair{&alpha, c.alpha}}) {
      for (const char* member : {kTiffWith, kTiffWithMT}) {
        SCOPED_TRACE(testing::Message()
                     << c.compression << (image == &alpha ? " with alpha " : " ") << member);
        NSBitmapImageRep* back = Decoded(Call(*image, member, {host::Value::integer(c.compression), 0.9}));
        ASSERT_NE(back, nullptr);
        auto* tag = objc_cast<NSNumber>(back->valueForProperty(NSImageCompressionMethod));
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->integerValue(), fits ? c.compression : 1);
        NSUInteger top[4] = {};
        // The tag alone could be right on a damaged picture. The first pixel is opaque red in both
        // images, and the limit of 200 leaves room for a lossy compression.
        back->getPixel(top, 0, 0);
        EXPECT_GT(top[0], 200u);
      }
    }
  }
}

}  // namespace
}  // namespace qrxtest
