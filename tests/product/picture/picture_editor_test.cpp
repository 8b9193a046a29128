// The picture editor, the two picture copies and the picture-to-CGImage
// conversion, called directly over the host's resolver as the plugin calls
// them.
#include <picture/PictureEditor.h>
#include <picture/PictureLock.h>
#include <picture/PictureToImage.h>
#include <plugin/Registration.h>

#include <host/Host.h>
#include <host/Pictures.h>
#include <host/testing/HostTest.h>

#include "picture_fixtures.h"

#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGImage.h>
#include <CoreGraphics/CGPath.h>
#include <Foundation/NSAutoreleasePool.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using host::RGBA;

// All four are opaque with channels of 0 or 255, values that premultiplying and dividing back
// leave unchanged, so the tests can compare them with == and need no tolerance.
constexpr RGBA kRed{255, 0, 0, 255};
constexpr RGBA kBlue{0, 0, 255, 255};
constexpr RGBA kBlack{0, 0, 0, 255};
constexpr RGBA kWhite{255, 255, 255, 255};

// SetUp gives each test the default configuration. A test that needs another calls Configure
// again, which resets the host, so pictures are made after that call, and in loops inside the
// body, where they are gone before the next reset.
class PictureEditorTest : public host::testing::HostTest {
 protected:
  void SetUp() override { Configure({}); }

  // The host under a configuration, the frame bound to it, the application
  // kind not yet known.
  void Configure(const host::Config& config) {
    // A failed assertion leaves only Configure; a test body that called it carries on.
    ASSERT_TRUE(host().reset(config));
    InitializePluginFrame(host::Host::resolver());
    // Opening a picture sets these flags, so they are cleared here to keep one configuration's
    // answer from passing for the next one's.
    IsDesktop = IsConsole = false;
    Rebaseline();
  }

  static host::ObjectRef Halves(int w, int h, RGBA top, RGBA bottom) {
    host::ObjectRef picture = halves::NewPicture(w, h, top, bottom);
    // EXPECT, not ASSERT: a fatal assertion cannot be used in a function that returns a value.
    EXPECT_TRUE(picture);
    return picture;
  }
  static int Locks(REALobject picture) { return host::InspectPicture(picture)->locks; }

  AutoreleasePoolScope pool_;
};

// One suite name per kind of system, so the two programs' tests keep apart.
#ifdef QRX_NEWER_SYSTEM_LINKED
#define EDITOR_SUITE PictureEditorNewerSystemTest
#else
// TEST_F expands this macro before it forms the suite name, and the alias below makes the same
// name a type, so it serves as the fixture class too.
#define EDITOR_SUITE PictureEditorOlderSystemTest
#endif
using EDITOR_SUITE = PictureEditorTest;

TEST_F(EDITOR_SUITE, EachDesktopFormatOpensWithItsAlphaInfo) {
  for (std::uint32_t format = 1; format <= 6; ++format) {
    SCOPED_TRACE(format);
    host::Config config;
    config.desktopPictureFormat = format;
    // Odd formats are paired with alpha format 1 and even ones with 2, so format 3 runs with 1 and
    // format 4 with 2.
    config.alphaPictureFormat = format % 2 ? 1 : 2;
    Configure(config);
    for (bool alpha : {false, true}) {
      host::ObjectRef picture = alpha ? host::NewAlphaPicture(5, 3) : host::NewPicture(5, 3);
      PictureReader reader;
      ASSERT_TRUE(reader.Open(picture.get()));
      EXPECT_TRUE(IsDesktop);
      // A picture with alpha reports the configured alpha format, not the desktop one.
      EXPECT_EQ(reader.format(), static_cast<std::int32_t>(alpha ? config.alphaPictureFormat : format));
      EXPECT_EQ(reader.hasAlphaChannel(), alpha);
      EXPECT_EQ(reader.width(), 5);
      EXPECT_EQ(reader.height(), 3);
      EXPECT_EQ(reader.bytesPerPixel(), 4);
      // Five pixels of 4 bytes need 20 bytes; the host may pad a row, so more is accepted.
      EXPECT_GE(reader.rowBytes(), 20);
      EXPECT_EQ(Locks(picture.get()), 1);
      // Release gives back the single lock that Open took and forgets the picture.
      reader.Release();
      EXPECT_EQ(Locks(picture.get()), 0);
      EXPECT_EQ(reader.picture(), nullptr);
    }
  }
}

TEST_F(EDITOR_SUITE, OpeningTwiceKeepsOnlyTheSecondPicture) {
  host::ObjectRef first = host::NewPicture(4, 4);
  host::ObjectRef second = host::NewPicture(6, 2);
  PictureReader reader;
  ASSERT_TRUE(reader.Open(first.get()));
  // No Release in between: the second Open has to unlock the first picture itself.
  ASSERT_TRUE(reader.Open(second.get()));
  EXPECT_EQ(Locks(first.get()), 0);
  EXPECT_EQ(Locks(second.get()), 1);
  EXPECT_EQ(reader.picture(), second.get());
  EXPECT_EQ(reader.width(), 6);
  // A failed open leaves the editor empty.
  EXPECT_FALSE(reader.Open(nullptr));
  // Even an Open that fails at once on null first lets go of the picture held before.
  EXPECT_EQ(Locks(second.get()), 0);
  EXPECT_EQ(reader.picture(), nullptr);
  EXPECT_FALSE(reader.descriptionLocked());
}

TEST_F(EDITOR_SUITE, ConsoleRowsComeFromTheRowTable) {
  host::Config config;
  config.app = host::AppKind::Console;
  Configure(config);
  host::ObjectRef picture = Halves(3, 4, kRed, kBlue);
  PictureWriter writer;
  ASSERT_TRUE(writer.Open(picture.get()));
  EXPECT_TRUE(IsConsole);
  EXPECT_FALSE(IsDesktop);
  EXPECT_EQ(writer.format(), kPictureFormatGd);
  // Three pixels of 4 bytes, with no padding.
  EXPECT_EQ(writer.rowBytes(), 12);
  EXPECT_EQ(SplitPixel(writer.Row()[0], writer.format()).r, 255);
  for (int r = 0; r < 4; ++r) {
    writer.MoveToRow(r);
    EXPECT_EQ(writer.rowPointer(), writer.rows()[r]);
    EXPECT_EQ(writer.x(), 0);
    // Each row gets its own grey (0, 10, 20, 30) in column 1 only, so a write that lands in the
    // wrong row shows in the final check, and column 0 keeps the original colours.
    writer.Row()[1] = OpaqueGreyPixel(static_cast<std::uint8_t>(r * 10), writer.format());
  }
  // The loop left the writer on row 3, in the blue half, and column 0 was not written.
  const PixelRGB bottom = SplitPixel(writer.Row()[0], writer.format());
  EXPECT_EQ(bottom.b, 255);
  EXPECT_EQ(bottom.r, 0);
  // Moving to row `height` goes back to row 0.
  writer.MoveToRow(4);
  // The pointer wraps to the first row, but y keeps the 4 that was asked for.
  EXPECT_EQ(writer.rowPointer(), writer.pixels());
  EXPECT_EQ(writer.y(), 4);

  // Read before the hand-over, because handing over and releasing must together clear the host's
  // cache at least twice.
  const std::uint64_t clears = host::InspectPicture(picture.get())->cacheClears;
  // HandOver comes before Release, while the writer still has the picture to give.
  REALobject handed = writer.HandOver();
  writer.Release();
  EXPECT_EQ(handed, picture.get());
  // The handed-over reference belongs to the caller; adopting it gives it back when the test ends.
  host::ObjectRef held = host::ObjectRef::adopt(handed);
  EXPECT_GE(host::InspectPicture(picture.get())->cacheClears, clears + 2);
  EXPECT_EQ(Locks(picture.get()), 0);
  for (int r = 0; r < 4; ++r)
    EXPECT_EQ(*host::PicturePixel(picture.get(), 1, r),
              (RGBA{std::uint8_t(r * 10), std::uint8_t(r * 10), std::uint8_t(r * 10), 255}));
}

TEST_F(EDITOR_SUITE, DesktopRowsAreRowBytesApart) {
  host::ObjectRef picture = Halves(3, 4, kRed, kBlue);
  PictureReader reader;
  ASSERT_TRUE(reader.Open(picture.get()));
  reader.MoveToRow(3);
  EXPECT_EQ(reader.rowPointer(), reader.pixels() + 3 * reader.rowBytes());
  // Column 2 is the last of three and row 3 the last of four, so this reads the far corner of the
  // blue half.
  EXPECT_EQ(SplitPixel(reader.Row()[2], reader.format()).b, 255);
  reader.MoveToRow(reader.height());
  EXPECT_EQ(reader.rowPointer(), reader.pixels());
}

TEST_F(EDITOR_SUITE, OwnCopyCopiesEqualConsolePicturesOnly) {
  host::Config config;
  config.app = host::AppKind::Console;
  Configure(config);
  host::ObjectRef src = Halves(4, 4, kRed, kBlue);
  host::ObjectRef dest = Halves(4, 4, kWhite, kWhite);
  host::ObjectRef other = Halves(5, 4, kWhite, kWhite);
  EXPECT_FALSE(OwnCopy(dest.get(), src.get(), 0, 0, 4, 4, 0, 0, 3, 4));  // no scaling
  // The rectangles agree here, but one picture is 5 wide and the other 4; the pictures themselves
  // must be equal in size.
  EXPECT_FALSE(OwnCopy(other.get(), src.get(), 0, 0, 4, 4, 0, 0, 4, 4));
  EXPECT_FALSE(OwnCopy(nullptr, src.get(), 0, 0, 4, 4, 0, 0, 4, 4));
  // The refused calls must not have written anything.
  EXPECT_EQ(*host::PicturePixel(dest.get(), 0, 0), kWhite);
  EXPECT_TRUE(OwnCopy(dest.get(), src.get(), 0, 0, 4, 4, 0, 0, 4, 4));
  EXPECT_EQ(*host::PicturePixel(dest.get(), 0, 0), kRed);
  EXPECT_EQ(*host::PicturePixel(dest.get(), 3, 3), kBlue);
  for (REALobject p : {src.get(), dest.get(), other.get()})
    EXPECT_EQ(Locks(p), 0);
}

TEST_F(EDITOR_SUITE, OwnCopyOfBitmapPicturesOnAnOlderHostGivesTheRefusedLocksBack) {
  host::Config config;
  // On this host a refused lock still counts on the picture, so OwnCopy must unlock both pictures
  // even though it copies nothing.
  config.version = 2011.0;
  Configure(config);
  host::ObjectRef src = host::NewPicture(4, 4);
  host::ObjectRef dest = host::NewPicture(4, 4);
  EXPECT_FALSE(OwnCopy(dest.get(), src.get(), 0, 0, 4, 4, 0, 0, 4, 4));
  EXPECT_EQ(Locks(src.get()), 0);
  EXPECT_EQ(Locks(dest.get()), 0);
}

// Each form of lock, granted or refused, on a newer and an older host:
// while a lock is held the picture counts it, and once the lock goes
// nothing is left; a refused lock, which an older host keeps, is given back
// at once.
TEST_F(EDITOR_SUITE, PictureLocksAreGivenBackOnNewerAndOlderHosts) {
  struct Case {
    const char* name;
    double version;
    bool plain;
    // The type is used only when plain is false; the plain cases carry 0 as a filler.
    std::int32_t type;
    bool granted;
  };
  const Case cases[] = {
      {"plain, newer host", 2013.04, true, 0, true},
      {"plain, older host", 2011.0, true, 0, true},
      {"bitmap context, newer host", 2013.04, false, kPictureTypeBitmapContext, true},
      {"bitmap context, older host", 2011.0, false, kPictureTypeBitmapContext, true},
      {"gd refused, newer host", 2013.04, false, kPictureTypeGd, false},
      {"gd refused, older host", 2011.0, false, kPictureTypeGd, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::Config config;
    config.version = c.version;
    Configure(config);
    host::ObjectRef picture = host::NewPicture(4, 4);
    {
      // The inner scope ends the lock before the count is read again below.
      const PictureLock lock =
          c.plain ? PictureLock::Plain(picture.get()) : PictureLock::OfType(picture.get(), c.type);
      EXPECT_EQ(static_cast<bool>(lock), c.granted);
      EXPECT_EQ(lock.held(), c.granted);
      EXPECT_EQ(lock.bitmapContext() != nullptr, c.granted);
      // Read while the lock object is still alive: a refused lock must already count 0 here, not
      // only after the destructor.
      EXPECT_EQ(Locks(picture.get()), c.granted ? 1 : 0);
    }
    EXPECT_EQ(Locks(picture.get()), 0);
  }
}

TEST_F(EDITOR_SUITE, GraphicsDrawPictureDrawsThroughTheHost) {
  host::ObjectRef src = Halves(4, 4, kRed, kBlue);
  host::ObjectRef dest = host::NewPicture(4, 4);
  EXPECT_TRUE(GraphicsDrawPicture(dest.get(), src.get(), 0, 0, 4, 4, 0, 0, 4, 4));
  EXPECT_EQ(*host::PicturePixel(dest.get(), 0, 0), kRed);
  // Blue in the bottom row shows that the host's drawing did not turn the picture over.
  EXPECT_EQ(*host::PicturePixel(dest.get(), 0, 3), kBlue);
  // No source: nothing to draw; the graphics object is still given back
  // (the ledger checks it).
  EXPECT_FALSE(GraphicsDrawPicture(dest.get(), nullptr, 0, 0, 4, 4, 0, 0, 4, 4));
}

// The pixels of an image as straight RGBA, row 0 at the top.
std::vector<RGBA> ImagePixels(CGImageRef image) {
  const std::size_t w = CGImageGetWidth(image);
  const std::size_t h = CGImageGetHeight(image);
  NSRef<CGColorSpace> rgb = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateDeviceRGB());
  // Rows of exactly w * 4 bytes have no padding, so one pointer can walk all pixels in the loop
  // below.
  NSRef<CGContext> context = NSRef<CGContext>::adopt(
      CGBitmapContextCreate(nullptr, w, h, 8, w * 4, rgb.get(), kCGImageAlphaPremultipliedLast));
  CGContextDrawImage(context.get(), CGRectMake(0, 0, CGFloat(w), CGFloat(h)), image);
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(context.get()));
  std::vector<RGBA> out;
  for (std::size_t i = 0; i < w * h; ++i, p += 4) {
    // A fully transparent pixel has no colour to recover, and dividing by its alpha would be a
    // division by zero.
    if (p[3] == 0) {
      out.push_back({0, 0, 0, 0});
      continue;
    }
    // Undoes the premultiplication, with half the alpha added to round to nearest: 64 at alpha 128
    // gives (16320 + 64) / 128 = 128.
    auto s = [&](int c) { return std::uint8_t((c * 255 + p[3] / 2) / p[3]); };
    out.push_back({s(p[0]), s(p[1]), s(p[2]), p[3]});
  }
  return out;
}

TEST_F(EDITOR_SUITE, SystemKindIsTheOneThisProgramWasBuiltFor) {
#ifdef QRX_NEWER_SYSTEM_LINKED
  // The function is weakly linked, so its address is null on a system that lacks it.
  EXPECT_NE(&CGPathCreateCopyByTransformingPath, nullptr);
#else
  EXPECT_EQ(&CGPathCreateCopyByTransformingPath, nullptr);
#endif
}

TEST_F(EDITOR_SUITE, CGImageOfAPictureAndItsMaskIsUprightWithTheMaskAsAlpha) {
  host::ObjectRef picture = Halves(4, 6, kRed, kBlue);
  host::ObjectRef mask = Halves(4, 6, kBlack, kWhite);
  // The conversion returns an owned reference, which adopt takes over without retaining it again.
  NSRef<CGImage> image = NSRef<CGImage>::adopt(CreateCGImageInternal(picture.get(), mask.get()));
  ASSERT_TRUE(image);
  EXPECT_EQ(CGImageGetWidth(image.get()), 4u);
  EXPECT_EQ(CGImageGetHeight(image.get()), 6u);
  const std::vector<RGBA> pixels = ImagePixels(image.get());
  EXPECT_EQ(pixels[0], kRed);
  // Index 4 * 5 is the first pixel of row 5, the bottom row of a picture 4 wide; white in the mask
  // makes it transparent.
  EXPECT_EQ(pixels[4 * 5].a, 0);

  NSRef<CGImage> plain = NSRef<CGImage>::adopt(CreateCGImageInternal(picture.get(), nullptr));
  ASSERT_TRUE(plain);
  const std::vector<RGBA> opaque = ImagePixels(plain.get());
  EXPECT_EQ(opaque[0], kRed);
  EXPECT_EQ(opaque[4 * 5], kBlue);
  // A mask alone makes no image.
  EXPECT_EQ(CreateCGImageInternal(nullptr, mask.get()), nullptr);
  EXPECT_EQ(Locks(picture.get()), 0);
  EXPECT_EQ(Locks(mask.get()), 0);
}

TEST_F(EDITOR_SUITE, CGImageWithASmallerMaskFitsTheMaskToThePicture) {
#ifdef QRX_NEWER_SYSTEM_LINKED
  GTEST_SKIP() << "newer systems draw the mask into the copy's own mask at the picture's size";
#endif
  host::ObjectRef picture = Halves(4, 6, kRed, kBlue);
  // One black row over one white row: stretched to 4 by 6, the mask covers rows 0 to 2 and clears
  // rows 3 to 5. The checks read the first and last rows, furthest from the seam, where scaling
  // could blend the two.
  host::ObjectRef mask = Halves(2, 2, kBlack, kWhite);
  NSRef<CGImage> image = NSRef<CGImage>::adopt(CreateCGImageInternal(picture.get(), mask.get()));
  ASSERT_TRUE(image);
  const std::vector<RGBA> pixels = ImagePixels(image.get());
  EXPECT_EQ(pixels[0].a, 255);
  EXPECT_EQ(pixels[4 * 5].a, 0);
}

}  // namespace
