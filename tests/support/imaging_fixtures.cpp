/*
 * Makes small test images and reads drawn pixels back. Plans for the halves generator become codec
 * bitmaps in bitmapOf, which encode or jpegWithExif turns into file bytes and dataOf wraps for
 * AppKit; the palette PNG and the EXIF block are laid out byte by byte instead. For the way back,
 * canvas gives a target, drawInto paints on it, pixel reads a colour as integers from 0 to 255 and
 * near compares two of them.
 */
#include "imaging_fixtures.h"

#include "halves.h"

#include <AppKit/NSColor.h>
#include <AppKit/NSGraphicsContext.h>
#include <zlib.h>

#include <cmath>
#include <cstring>

namespace imaging::test {

namespace {

::halves::Colour colourOf(const RGBA& c) {
  return {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3])};
}

// The generator's 8-bit pixels as a codec bitmap (alpha last, straight).
codecs::Bitmap bitmapOf(const ::halves::Plan& plan) {
  codecs::Bitmap b;
  codecs::Layout l;
  l.width = plan.width;
  l.height = plan.height;
  l.samplesPerPixel = uint8_t(plan.samples);
  l.hasAlpha = plan.alphaSample >= 0;
  EXPECT_EQ(codecs::allocate(b, l), codecs::Result::ok);
  const std::vector<uint8_t> pixels = ::halves::Pixels8(plan);
  const size_t rowBytes = size_t(plan.width) * plan.samples;
  // Rows are copied one at a time because b.row sets where each starts, which need not be packed
  // like the generator's. The EXPECT above does not stop a failed allocation, hence the check for
  // empty pixels.
  for (uint32_t y = 0; y < plan.height && !b.pixels.empty(); ++y)
    std::memcpy(b.row(y), pixels.data() + y * rowBytes, rowBytes);
  return b;
}

}  // namespace

codecs::Bitmap halves(uint32_t w, uint32_t h, bool alpha) {
  ::halves::Plan plan;
  plan.width = w;
  plan.height = h;
  plan.top = ::halves::Fill::solid(colourOf(kTop));
  plan.bottom = ::halves::Fill::solid(colourOf(kBottom));
  // samples and alphaSample must change together: bitmapOf takes hasAlpha from the sign of
  // alphaSample.
  plan.samples = alpha ? 4 : 3;
  plan.alphaSample = alpha ? 3 : -1;
  plan.transparentRight = alpha;
  return bitmapOf(plan);
}

codecs::Bitmap gradient(uint32_t w, uint32_t h) {
  // Green runs from 40 to 190 across; red and blue tell the halves apart.
  ::halves::Plan plan;
  plan.width = w;
  plan.height = h;
  plan.top = ::halves::Fill::ramp({200, 0, 60, 255}, 1, 40, 190);
  plan.bottom = ::halves::Fill::ramp({40, 0, 190, 255}, 1, 40, 190);
  plan.samples = 3;
  plan.alphaSample = -1;
  return bitmapOf(plan);
}

codecs::Bytes encode(const codecs::Bitmap& b, codecs::Format format) {
  codecs::Bytes out;
  // A format with no case below keeps this value and so fails the expectation.
  codecs::Result r = codecs::Result::unsupported;
  switch (format) {
    case codecs::Format::png:
      r = codecs::encodePng(b, out);
      break;
    case codecs::Format::jpeg:
      r = codecs::encodeJpeg(b, out, {.compressionFactor = 0.9f});
      break;
    case codecs::Format::tiff:
      r = codecs::encodeTiff(b, out);
      break;
    case codecs::Format::gif:
      r = codecs::encodeGif(b, out);
      break;
    case codecs::Format::bmp:
      r = codecs::encodeBmp(b, out);
      break;
    case codecs::Format::jp2:
      r = codecs::encodeJp2(b, out);
      break;
    default:
      break;
  }
  EXPECT_EQ(r, codecs::Result::ok) << codecs::toString(format);
  return out;
}

NSData* dataOf(const codecs::Bytes& bytes) {
  return NSData::dataWithBytes(bytes.data(), bytes.size());
}

namespace {

void put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i)
    v[at + i] = uint8_t(x >> (8 * i));
}
void entry(std::vector<uint8_t>& v, size_t at, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  put16(v, at, tag);
  put16(v, at + 2, type);
  put32(v, at + 4, count);
  // A single SHORT sits in the first two bytes of the field; other values here are 4 bytes wide, a
  // LONG or the offset of data elsewhere.
  if (type == 3 && count == 1)
    put16(v, at + 8, uint16_t(value));
  else
    put32(v, at + 8, value);
}

// A little-endian EXIF block: IFD0 with the orientation and the pointer to
// the EXIF directory, which holds four tags.
std::vector<uint8_t> exifBlock(uint16_t orientation) {
  // Offsets are fixed by hand: IFD0 at 8 has two 12-byte entries and its link at 34; the EXIF
  // directory at 38 has four entries and its link at 88; the values fill 92 to 127. Adding a tag
  // moves what follows it.
  std::vector<uint8_t> v(128, 0);
  v[0] = 'I';
  v[1] = 'I';
  put16(v, 2, 42);
  put32(v, 4, 8);
  put16(v, 8, 2);
  entry(v, 10, 0x0112, 3, 1, orientation);
  entry(v, 22, 0x8769, 4, 1, 38);
  put32(v, 34, 0);
  put16(v, 38, 4);
  entry(v, 40, 0x829A, 5, 1, 92);    // ExposureTime
  entry(v, 52, 0x829D, 5, 1, 100);   // FNumber
  entry(v, 64, 0x8827, 3, 1, 200);   // ISOSpeedRatings
  // The count of 20 takes in the terminating zero, which the memcpy below copies with the 19
  // characters.
  entry(v, 76, 0x9003, 2, 20, 108);  // DateTimeOriginal
  put32(v, 88, 0);
  put32(v, 92, 1);
  put32(v, 96, 125);
  put32(v, 100, 28);
  put32(v, 104, 10);
  std::memcpy(v.data() + 108, "2013:04:01 12:30:45", 20);
  return v;
}

void chunk(codecs::Bytes& out, const char* type, const std::vector<uint8_t>& body) {
  const uint32_t n = uint32_t(body.size());
  const uint8_t len[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  out.insert(out.end(), len, len + 4);
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  // start was taken after the length was written, so the checksum covers the type and body, as PNG
  // requires.
  const uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
  const uint8_t c[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
  out.insert(out.end(), c, c + 4);
}

}  // namespace

codecs::Bytes jpegWithExif(const codecs::Bitmap& b, uint16_t orientation) {
  const std::vector<uint8_t> exif = exifBlock(orientation);
  codecs::Bytes out;
  codecs::JpegOptions options;
  options.compressionFactor = 0.95f;
  options.exif = exif;
  EXPECT_EQ(codecs::encodeJpeg(b, out, options), codecs::Result::ok);
  return out;
}

// The row number is the palette index, held in one byte, so colours can have at most 256 entries.
codecs::Bytes palettePng(const std::vector<RGBA>& colours, uint32_t width) {
  codecs::Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const uint32_t h = uint32_t(colours.size());
  std::vector<uint8_t> ihdr = {uint8_t(width >> 24),
                               uint8_t(width >> 16),
                               uint8_t(width >> 8),
                               uint8_t(width),
                               uint8_t(h >> 24),
                               uint8_t(h >> 16),
                               uint8_t(h >> 8),
                               uint8_t(h),
                               8,
                               3,
                               0,
                               0,
                               0};
  chunk(out, "IHDR", ihdr);
  std::vector<uint8_t> plte, trns;
  for (const RGBA& c : colours) {
    plte.insert(plte.end(), {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])});
    trns.push_back(uint8_t(c[3]));
  }
  chunk(out, "PLTE", plte);
  chunk(out, "tRNS", trns);
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < h; ++y) {
    // Filter byte 0, then index y for the whole row: three colours at width 2 give 0 0 0, 0 1 1, 0
    // 2 2.
    raw.push_back(0);
    raw.insert(raw.end(), width, uint8_t(y));
  }
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> z(size);
  EXPECT_EQ(compress(z.data(), &size, raw.data(), uLong(raw.size())), Z_OK);
  z.resize(size);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

RGBA pixel(NSBitmapImageRep* rep, int x, int y) {
  NSColor* c = objc_send(rep->colorAtX(x, y), &NSColor::colorUsingColorSpaceName, NSCalibratedRGBColorSpace);
  // -1 lies outside 0 to 255, so a missing colour can be told from a painted one.
  if (!c) return {-1, -1, -1, -1};
  CGFloat r, g, b, a;
  c->getRed(&r, &g, &b, &a);
  return {int(std::lround(r * 255)), int(std::lround(g * 255)), int(std::lround(b * 255)),
          int(std::lround(a * 255))};
}

NSRef<NSBitmapImageRep> canvas(int w, int h) {
  // No planes are given, so the rep allocates its own, and the zero row and pixel sizes let it
  // work them out. adopt takes over the reference from alloc.
  return NSRef<NSBitmapImageRep>::adopt(NSBitmapImageRep::alloc()->initWithBitmapDataPlanes(
      nullptr, w, h, 8, 4, true, false, NSCalibratedRGBColorSpace, 0, 0));
}

void drawInto(NSBitmapImageRep* target, const std::function<void()>& draw, bool flipped) {
  NSGraphicsContext* context = NSGraphicsContext::graphicsContextWithBitmapImageRep(target);
  // Leaves this function only; the caller carries on without the drawing.
  ASSERT_NE(context, nullptr);
  if (flipped) {
    CGContextRef port = context->graphicsPort();
    // Together with the scale this maps y to height - y: with height 10, y 2 goes to 8. The
    // context is then made anew on the same port so that AppKit is told it is flipped.
    CGContextTranslateCTM(port, 0, CGFloat(target->pixelsHigh()));
    CGContextScaleCTM(port, 1, -1);
    context = NSGraphicsContext::graphicsContextWithGraphicsPort(port, true, target);
  }
  // Saved before the switch, so that the restore at the end brings back the caller's current
  // context.
  NSGraphicsContext::classSaveGraphicsState();
  NSGraphicsContext::setCurrentContext(context);
  draw();
  context->flushGraphics();
  NSGraphicsContext::classRestoreGraphicsState();
}

::testing::AssertionResult near(const RGBA& actual, const RGBA& expected, int tolerance) {
  // Stops at the first channel out of tolerance, but the message shows both colours whole.
  for (int i = 0; i < 4; ++i)
    if (std::abs(actual[i] - expected[i]) > tolerance)
      return ::testing::AssertionFailure()
             << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3]
             << ") is not within " << tolerance << " of (" << expected[0] << ", " << expected[1] << ", "
             << expected[2] << ", " << expected[3] << ")";
  return ::testing::AssertionSuccess();
}

std::string fixturePath(const char* name) {
  return std::string(QRX_SOURCE_DIR) + "/tests/data/codecs/" + name;
}

}  // namespace imaging::test
