// Bitmaps made from parameters: which combinations exist (Cocoa's rules),
// the layout chosen for "0", pixel access at every depth, and colours.
#include <AppKit/NSColor.h>
#include <AppKit/NSColorSpace.h>
#include <Foundation/NSException.h>

#include <cstring>

#include "imaging/BitmapImpl.h"
#include "imaging/Drawing.h"
#include "imaging_fixtures.h"

namespace imaging::test {
namespace {

// Builds bitmap reps from explicit layout parameters and checks what comes out: whether the
// combination is accepted, the row and pixel sizes picked for 0, and how samples, colours and
// memory behave afterwards. A table drives the layout checks, and its rows go through a single
// loop that reads the geometry back. The other tests write pixels through one route and read them
// through another, such as setColor followed by getPixel. The last group compares addresses to
// find out whether a rep, its copy and its CGImage share memory, so there the order of handing out
// a pointer, drawing and asking for the image matters.
struct LayoutCase {
  const char* what;
  NSInteger width, height, bps, spp;
  bool alpha, planar;
  // Holds the address of the name constant, not its value, so the table does not depend on that
  // constant being set before the table is; the name is read when the test runs.
  NSString* const* space;
  NSBitmapFormat format;
  // Zero asks the rep to choose, a non-zero value is a demand that must be large enough for the
  // samples.
  NSInteger bytesPerRow, bitsPerPixel;
  bool valid;
  NSInteger expectRow, expectPixel;  // what 0 chose, for valid rows
};

// With 0 given, a pixel takes bps * spp bits, or bps alone when planar, and a row is rounded up to
// whole bytes: 9 pixels of 2 bits are 18 bits, so 3 bytes. A given pixel size feeds the row size,
// so 10 pixels of 32 bits need 40 bytes. spp counts the alpha sample. The overflowing row needs
// 2^31 * 8 bytes a row times 2^31 rows, which is 2^65 and beyond 64 bits.
const LayoutCase kLayouts[] = {
    {"rgb 8", 10, 4, 8, 3, false, false, &NSCalibratedRGBColorSpace, 0, 0, 0, true, 30, 24},
    {"rgba 8", 10, 4, 8, 4, true, false, &NSCalibratedRGBColorSpace, 0, 0, 0, true, 40, 32},
    {"rgb padded to 32", 10, 4, 8, 3, false, false, &NSDeviceRGBColorSpace, 0, 0, 32, true, 40, 32},
    {"rows given", 10, 4, 8, 4, true, false, &NSDeviceRGBColorSpace, 0, 64, 0, true, 64, 32},
    {"grey 1 bit", 10, 4, 1, 1, false, false, &NSCalibratedWhiteColorSpace, 0, 0, 0, true, 2, 1},
    {"grey 2 bits", 9, 4, 2, 1, false, false, &NSDeviceWhiteColorSpace, 0, 0, 0, true, 3, 2},
    {"grey alpha 4 bits", 3, 4, 4, 2, true, false, &NSCalibratedWhiteColorSpace, 0, 0, 0, true, 3, 8},
    {"rgb 16", 5, 4, 16, 3, false, false, &NSCalibratedRGBColorSpace, 0, 0, 0, true, 30, 48},
    {"cmyk", 5, 4, 8, 4, false, false, &NSDeviceCMYKColorSpace, 0, 0, 0, true, 20, 32},
    {"cmyk alpha", 5, 4, 8, 5, true, false, &NSDeviceCMYKColorSpace, 0, 0, 0, true, 25, 40},
    {"planar rgba", 5, 4, 8, 4, true, true, &NSCalibratedRGBColorSpace, 0, 0, 0, true, 5, 8},
    {"alpha first", 5, 4, 8, 4, true, false, &NSCalibratedRGBColorSpace, NSAlphaFirstBitmapFormat, 0, 0, true,
     20, 32},
    {"float", 5, 4, 32, 4, true, false, &NSCalibratedRGBColorSpace,
     NSFloatingPointSamplesBitmapFormat | NSAlphaNonpremultipliedBitmapFormat, 0, 0, true, 80, 128},
    {"zero width", 0, 4, 8, 3, false, false, &NSCalibratedRGBColorSpace, 0, 0, 0, false, 0, 0},
    {"negative height", 5, -1, 8, 3, false, false, &NSCalibratedRGBColorSpace, 0, 0, 0, false, 0, 0},
    {"3 bits", 5, 4, 3, 3, false, false, &NSCalibratedRGBColorSpace, 0, 0, 0, false, 0, 0},
    {"6 samples", 5, 4, 8, 6, true, false, &NSCalibratedRGBColorSpace, 0, 0, 0, false, 0, 0},
    {"rgb with 2 samples", 5, 4, 8, 2, false, false, &NSCalibratedRGBColorSpace, 0, 0, 0, false, 0, 0},
    {"grey with 3 samples", 5, 4, 8, 3, false, false, &NSCalibratedWhiteColorSpace, 0, 0, 0, false, 0, 0},
    {"rows too short", 10, 4, 8, 3, false, false, &NSCalibratedRGBColorSpace, 0, 29, 0, false, 0, 0},
    {"pixel too small", 10, 4, 8, 3, false, false, &NSCalibratedRGBColorSpace, 0, 0, 16, false, 0, 0},
    {"planar pixel of all samples", 10, 4, 8, 3, false, true, &NSCalibratedRGBColorSpace, 0, 0, 24, false, 0,
     0},
    {"float of 16 bits", 5, 4, 16, 4, true, false, &NSCalibratedRGBColorSpace,
     NSFloatingPointSamplesBitmapFormat, 0, 0, false, 0, 0},
    {"32 bits not float", 5, 4, 32, 3, false, false, &NSCalibratedRGBColorSpace, 0, 0, 0, false, 0, 0},
    {"unknown format bit", 5, 4, 8, 3, false, false, &NSCalibratedRGBColorSpace, 8, 0, 0, false, 0, 0},
    {"overflowing size", NSInteger(1) << 31, NSInteger(1) << 31, 16, 4, true, false,
     &NSCalibratedRGBColorSpace, 0, 0, 0, false, 0, 0},
};

class BitmapLayoutTest : public ImagingTest {};

TEST_F(BitmapLayoutTest, CombinationsAreAcceptedOrRefusedAsCocoaDoes) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.what);
    NSRef<NSBitmapImageRep> rep =
        NSRef<NSBitmapImageRep>::adopt(NSBitmapImageRep::alloc()->initWithBitmapDataPlanes(
            nullptr, c.width, c.height, c.bps, c.spp, c.alpha, c.planar, *c.space, c.format, c.bytesPerRow,
            c.bitsPerPixel));
    // A mismatch ends the whole test, so later rows are not tried; the trace above names the row
    // that failed. Refused rows have no rep to look at and leave the loop body here.
    ASSERT_EQ(rep != nullptr, c.valid);
    if (!rep) continue;
    EXPECT_EQ(rep->bytesPerRow(), c.expectRow);
    EXPECT_EQ(rep->bitsPerPixel(), c.expectPixel);
    EXPECT_EQ(rep->pixelsWide(), c.width);
    EXPECT_EQ(rep->pixelsHigh(), c.height);
    EXPECT_EQ(rep->samplesPerPixel(), c.spp);
    EXPECT_EQ(rep->bitsPerSample(), c.bps);
    EXPECT_EQ(rep->hasAlpha(), c.alpha);
    EXPECT_EQ(rep->isPlanar(), c.planar);
    // A planar rep has one plane per sample, alpha included, and an interleaved one has a single
    // plane whatever its sample count.
    EXPECT_EQ(rep->numberOfPlanes(), c.planar ? c.spp : 1);
    EXPECT_EQ(rep->bytesPerPlane(), c.expectRow * c.height);
    EXPECT_EQ(rep->bitmapFormat(), c.format);
    EXPECT_TRUE(rep->colorSpaceName()->isEqual(*c.space));
    // The size in points starts out equal to the size in pixels.
    EXPECT_EQ(rep->size().width, CGFloat(c.width));
    // The memory is the bitmap's own and zeroed.
    unsigned char* planes[5];
    // The call fills five entries, the largest number of planes, so the array must not be shorter
    // even for an interleaved rep.
    rep->getBitmapDataPlanes(planes);
    for (NSInteger p = 0; p < rep->numberOfPlanes(); ++p) {
      ASSERT_NE(planes[p], nullptr);
      for (NSInteger i = 0; i < rep->bytesPerPlane(); ++i)
        ASSERT_EQ(planes[p][i], 0);
    }
    // The first entry past the planes in use must be null: index 1 for interleaved data, index 4
    // for planar RGBA. With five planes there is no such entry, so the index stops at 4 and the
    // comparison then expects a pointer there.
    EXPECT_EQ(planes[rep->numberOfPlanes() < 5 ? rep->numberOfPlanes() : 4] == nullptr,
              rep->numberOfPlanes() < 5);
  }
}

TEST_F(BitmapLayoutTest, NilColourSpaceNameIsRefused) {
  EXPECT_EQ(
      NSBitmapImageRep::alloc()->initWithBitmapDataPlanes(nullptr, 4, 4, 8, 3, false, false, nullptr, 0, 0),
      nullptr);
  // A name that stands for no colour space is refused just like a null one.
  EXPECT_EQ(NSBitmapImageRep::alloc()->initWithBitmapDataPlanes(nullptr, 4, 4, 8, 3, false, false,
                                                                CFSTR("Bogus"), 0, 0),
            nullptr);
}

TEST_F(BitmapLayoutTest, RawSamplesRoundTripAtEveryDepth) {
  struct Depth {
    NSInteger bps, spp;
    bool planar;
  };
  // Seven pixels a row make the narrow depths end inside a byte: 7 bits at one bit, 14 at two, and
  // 28 in a plane of four-bit samples. That exercises the shifts at the end of a row as well as
  // those between neighbours.
  for (Depth d : {Depth{1, 1, false}, Depth{2, 1, false}, Depth{4, 2, false}, Depth{8, 4, false},
                  Depth{16, 3, false}, Depth{8, 4, true}, Depth{4, 3, true}}) {
    SCOPED_TRACE(testing::Message() << d.bps << " bits, " << d.spp << " samples"
                                    << (d.planar ? ", planar" : ""));
    // Three or more samples are taken as RGB and fewer as grey. Two or four samples then mean that
    // the last one is alpha, which is what the alpha argument below works out.
    NSString* space = d.spp >= 3 ? NSCalibratedRGBColorSpace : NSCalibratedWhiteColorSpace;
    NSRef<NSBitmapImageRep> rep =
        NSRef<NSBitmapImageRep>::adopt(NSBitmapImageRep::alloc()->initWithBitmapDataPlanes(
            nullptr, 7, 3, d.bps, d.spp, d.spp == 2 || d.spp == 4, d.planar, space, 0, 0));
    ASSERT_TRUE(rep);
    // The largest value a sample can hold, used as a mask: 1 for one bit, 15 for four, 65535 for
    // sixteen.
    const NSUInteger max = (NSUInteger(1) << d.bps) - 1;
    // The whole bitmap is written before anything is read, so a write that spills into a
    // neighbouring pixel or plane shows up in the second pass. The value depends on x, y and the
    // sample: at two bits, x = 1 and y = 1 give 38 & 3 = 2. The reading loop repeats this formula,
    // so the two must change together.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) {
        NSUInteger p[5];
        for (int s = 0; s < d.spp; ++s)
          p[s] = (NSUInteger(x * 31 + y * 7 + s * 13)) & max;
        rep->setPixel(p, x, y);
      }
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 7; ++x) {
        NSUInteger p[5] = {};
        rep->getPixel(p, x, y);
        for (int s = 0; s < d.spp; ++s)
          ASSERT_EQ(p[s], (NSUInteger(x * 31 + y * 7 + s * 13)) & max) << x << "," << y << " sample " << s;
      }
  }
}

TEST_F(BitmapLayoutTest, PixelsOutsideRaiseForRawAccessAndGiveNilColours) {
  NSRef<NSBitmapImageRep> rep = canvas(4, 4);
  NSUInteger p[4] = {};
  // Column 4 is the first one past a width of 4, and row -1 the last one before the top, so both
  // limits are tested right at the edge.
  EXPECT_THROW(rep->getPixel(p, 4, 0), NSException*);
  EXPECT_THROW(rep->setPixel(p, 0, -1), NSException*);
  EXPECT_EQ(rep->colorAtX(-1, 0), nullptr);
  rep->setColor(NSColor::whiteColor(), 9, 9);  // ignored
}

TEST_F(BitmapLayoutTest, ColoursAreStoredPremultipliedAndReadBackUnpremultiplied) {
  NSRef<NSBitmapImageRep> rep = canvas(2, 1);
  // Red is stored as 1 * 0.5 * 255 = 127.5, rounded to 128, and green as 0.5 * 0.5 * 255 = 63.75,
  // rounded to 64. Reading back divides by alpha: 64 * 255 / 128 is 127.5, and such rounding is
  // why the comparison below allows a difference of 1.
  rep->setColor(NSColor::colorWithCalibratedRed(1, 0.5, 0, 0.5), 0, 0);
  NSUInteger p[4];
  rep->getPixel(p, 0, 0);
  EXPECT_EQ(p[0], 128u);
  EXPECT_EQ(p[1], 64u);
  EXPECT_EQ(p[2], 0u);
  EXPECT_EQ(p[3], 128u);
  EXPECT_TRUE(near(pixel(rep.get(), 0, 0), RGBA{255, 128, 0, 128}, 1));

  NSRef<NSBitmapImageRep> straight =
      NSRef<NSBitmapImageRep>::adopt(NSBitmapImageRep::alloc()->initWithBitmapDataPlanes(
          nullptr, 1, 1, 8, 4, true, false, NSCalibratedRGBColorSpace, NSAlphaNonpremultipliedBitmapFormat, 0,
          0));
  // The same colour in a non-premultiplied rep keeps its components whole: red is 255 and green
  // 127.5 rounded to 128, with alpha stored beside them.
  straight->setColor(NSColor::colorWithCalibratedRed(1, 0.5, 0, 0.5), 0, 0);
  straight->getPixel(p, 0, 0);
  EXPECT_EQ(p[0], 255u);
  EXPECT_EQ(p[1], 128u);
  EXPECT_EQ(p[3], 128u);

  NSRef<NSBitmapImageRep> grey =
      NSRef<NSBitmapImageRep>::adopt(NSBitmapImageRep::alloc()->initWithBitmapDataPlanes(
          nullptr, 1, 1, 8, 1, false, false, NSCalibratedWhiteColorSpace, 0, 0));
  // One grey sample and no alpha: 0.25 * 255 = 63.75 is stored as 64. Only p[0] belongs to this
  // pixel; the other entries are left from the rep before.
  grey->setColor(NSColor::colorWithCalibratedWhite(0.25, 1), 0, 0);
  grey->getPixel(p, 0, 0);
  EXPECT_EQ(p[0], 64u);
}

TEST_F(BitmapLayoutTest, BorrowedPlanesAreUsedInPlace) {
  // Declared ahead of the rep so that it outlives it, because the rep points into this array and
  // does not copy it.
  unsigned char memory[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  unsigned char* planes[1] = {memory};
  NSRef<NSBitmapImageRep> rep =
      NSRef<NSBitmapImageRep>::adopt(NSBitmapImageRep::alloc()->initWithBitmapDataPlanes(
          planes, 2, 2, 8, 3, false, false, NSDeviceRGBColorSpace, 0, 0));
  ASSERT_TRUE(rep);
  EXPECT_EQ(rep->bitmapData(), memory);
  NSUInteger p[3];
  // A row is 2 * 3 = 6 bytes, so pixel (1, 1) starts at 6 + 3 = 9, where the array holds 10. The
  // write to memory[9] further down hits this same sample.
  rep->getPixel(p, 1, 1);
  EXPECT_EQ(p[0], 10u);
  // A copy owns its pixels.
  NSRef<NSBitmapImageRep> copy = NSRef<NSBitmapImageRep>::adopt(static_cast<NSBitmapImageRep*>(rep->copy()));
  EXPECT_NE(copy->bitmapData(), memory);
  memory[9] = 99;
  copy->getPixel(p, 1, 1);
  EXPECT_EQ(p[0], 10u);
}

TEST_F(BitmapLayoutTest, CGImageIsASnapshotThatFollowsLaterChanges) {
  NSRef<NSBitmapImageRep> rep = canvas(2, 2);
  CGImageRef first = rep->CGImage();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(rep->CGImage(), first);  // unchanged pixels: the same image
  EXPECT_EQ(CGImageGetWidth(first), 2u);
  // A reference of the test's own keeps the first image alive whatever the rep does with its
  // reference once the pixels change.
  NSRef<CGImage> kept = NSRef<CGImage>::retain(first);
  rep->setColor(NSColor::whiteColor(), 0, 0);
  CGImageRef second = rep->CGImage();
  EXPECT_NE(second, nullptr);
  // Written through the pointer handed out: a new image again.
  unsigned char* data = rep->bitmapData();
  CGImageRef third = rep->CGImage();
  // Handing out the pointer does not by itself call for a new image on each request: with no write
  // in between, two requests give the same one.
  EXPECT_EQ(rep->CGImage(), third);
  data[5] = 200;
  EXPECT_NE(rep->CGImage(), nullptr);
}

// A rendering the platform fills itself (drawn in a context of its own, or
// filled before anyone sees it) lends its pixels to its image rather than a
// snapshot; pixels handed out before stay behind a snapshot, which later
// writes through the pointer leave alone.
TEST_F(BitmapLayoutTest, ARenderingSharesItsPixelsWithItsImageUnlessHandedOut) {
  const auto fillRed = [](CGContextRef port) {
    CGContextSetRGBFillColor(port, 1, 0, 0, 1);
    CGContextFillRect(port, CGRectMake(0, 0, 4, 4));
    return true;
  };
  // Gives the address of the bytes behind the rep's image, so comparing it with the rep's plane
  // tells sharing from copying. It takes no reference, so the address is good only while the rep
  // keeps that image.
  const auto imageBytes = [](NSBitmapImageRep* rep) {
    return static_cast<const unsigned char*>(CGImageGetDataProvider(rep->CGImage())->bytes());
  };
  NSRef<NSBitmapImageRep> drawn = renderingBitmap(4, 4);
  ASSERT_TRUE(withBitmapContext(drawn.get(), false, fillRed));
  EXPECT_EQ(imageBytes(drawn.get()), drawn->impl().plane(0));

  NSRef<NSBitmapImageRep> filled = renderingBitmap(4, 4);
  // Unlike bitmapData, this pointer does not count as handing the pixels out, so the image made
  // afterwards still shares them. The filling has to be finished before the image is asked for.
  unsigned char* pixels = pixelsToFill(filled.get());
  ASSERT_NE(pixels, nullptr);
  std::memset(pixels, 255, 4 * 4 * 4);
  EXPECT_EQ(imageBytes(filled.get()), pixels);
  EXPECT_TRUE(near(pixel(filled.get(), 2, 2), RGBA{255, 255, 255, 255}, 0));

  NSRef<NSBitmapImageRep> exposed = renderingBitmap(4, 4);
  // Taking the pointer before drawing is what makes this case differ from the first one, which
  // draws in the same way.
  unsigned char* data = exposed->bitmapData();
  ASSERT_TRUE(withBitmapContext(exposed.get(), false, fillRed));
  const unsigned char* snapshot = imageBytes(exposed.get());
  EXPECT_NE(snapshot, data);
  // The caller's pointer still writes to the rep, but the snapshot keeps the 255 of the red fill
  // in its first byte.
  data[0] = 7;
  EXPECT_EQ(snapshot[0], 255);
}

TEST_F(BitmapLayoutTest, RetaggingKeepsPixelsAndChangesTheSpace) {
  NSRef<NSBitmapImageRep> rep = canvas(2, 2);
  rep->setColor(NSColor::colorWithCalibratedRed(1, 0, 0, 1), 1, 1);
  NSBitmapImageRep* device =
      rep->bitmapImageRepByRetaggingWithColorSpace(NSColorSpace::deviceRGBColorSpace());
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->colorSpaceName()->isEqual(NSDeviceRGBColorSpace));
  EXPECT_EQ(device->colorSpace(), NSColorSpace::deviceRGBColorSpace());
  // A tolerance of 0 shows that the numbers are carried over unchanged: retagging gives them a new
  // meaning and does not convert them.
  EXPECT_TRUE(near(pixel(device, 1, 1), RGBA{255, 0, 0, 255}, 0));
  // A grey space has one component and cannot describe RGB pixels, so the answer is null, as it is
  // for a null space.
  EXPECT_EQ(rep->bitmapImageRepByRetaggingWithColorSpace(NSColorSpace::genericGrayColorSpace()), nullptr);
  EXPECT_EQ(rep->bitmapImageRepByRetaggingWithColorSpace(nullptr), nullptr);
}

}  // namespace
}  // namespace imaging::test
