// Host pictures to NSImageQRX and back, as host code does it: for every
// desktop pixel format and for console pictures, with masks and alpha, whole
// and in rectangles. Every picture has a top half that differs from its
// bottom half, so a path that turns the image over is caught.
#include "PluginTest.h"
#include "picture_fixtures.h"

#include <host/Pictures.h>

#include <AppKit/NSColor.h>
#include <AppKit/NSGraphicsContext.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <CoreGraphics/CGColorSpace.h>
#include <Foundation/NSArray.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>

namespace qrxtest {
namespace {

using host::RGBA;

constexpr RGBA kRed{255, 0, 0, 255};
constexpr RGBA kBlue{0, 0, 255, 255};
constexpr RGBA kGreen{0, 255, 0, 255};
constexpr RGBA kBlack{0, 0, 0, 255};
constexpr RGBA kWhite{255, 255, 255, 255};
constexpr RGBA kClear{0, 0, 0, 0};

constexpr const char* kInitWithPicture = "initWithPicture(img as picture, mask as picture = nil) as boolean";
constexpr const char* kCopyPicture =
    "CopyPicture(CGColorSpace as Variant = nil, BackgroundColor as NSColorQRX = nil) as picture";
constexpr const char* kCopyPictureRect =
    "CopyPictureRect(x as integer, y as integer, w as integer, h as integer, CGColorSpace as Variant = nil, "
    "BackgroundColor as NSColorQRX = nil) as picture";
constexpr const char* kCopyAlpha = "CopyPictureWithAlpha as picture";
constexpr const char* kCopyAlphaRect =
    "CopyPictureWithAlphaRect(x as integer, y as integer, w as integer, h as integer) as picture";
constexpr const char* kCopyMask = "CopyMask as picture";
constexpr const char* kCopyWithMask = "CopyPictureWithMask(CGColorSpace as Variant = nil) as picture";

// Whether pixels match: exactly, or within 1 where premultiplication rounds.
bool Near(const RGBA& a, const RGBA& b) {
  auto close = [](int x, int y) { return std::abs(x - y) <= 1; };
  return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b) && close(a.a, b.a);
}

// One pixel of a native image (row 0 at the top) as straight RGBA, read by
// drawing the image into a bitmap context of its size.
RGBA ImagePixel(NSImage* image, int x, int y) {
  const NSSize size = image->size();
  const int w = static_cast<int>(size.width);
  const int h = static_cast<int>(size.height);
  NSRef<CGColorSpace> rgb = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateDeviceRGB());
  NSRef<CGContext> port = NSRef<CGContext>::adopt(
      CGBitmapContextCreate(nullptr, w, h, 8, 0, rgb.get(), kCGImageAlphaPremultipliedLast));
  if (!port) return {};
  {
    AutoreleasePoolScope pool;
    NSGraphicsContext* previous = NSGraphicsContext::currentContext();
    NSGraphicsContext::setCurrentContext(
        NSGraphicsContext::graphicsContextWithGraphicsPort(port.get(), false));
    image->drawInRect(NSMakeRect(0, 0, size.width, size.height), NSMakeRect(0, 0, size.width, size.height),
                      NSCompositeCopy, 1.0f);
    NSGraphicsContext::setCurrentContext(previous);
  }
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(port.get())) +
                  y * CGBitmapContextGetBytesPerRow(port.get()) + x * 4;
  if (p[3] == 0) return kClear;
  auto straight = [&](int c) { return static_cast<std::uint8_t>((c * 255 + p[3] / 2) / p[3]); };
  return {straight(p[0]), straight(p[1]), straight(p[2]), p[3]};
}

struct Kind {
  const char* name;
  host::AppKind app;
  std::uint32_t format;  // of opaque pictures
  std::uint32_t alphaFormat;
  friend void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }
};

class PictureBridgeTest : public PluginTest {
 protected:
  // A fresh load under the kind of application and picture formats.
  void LoadAs(const Kind& kind, std::optional<double> version = 2013.04) {
    host::Config config;
    config.app = kind.app;
    config.desktopPictureFormat = kind.format;
    config.alphaPictureFormat = kind.alphaFormat;
    config.version = version;
    ASSERT_TRUE(Load(config).ok);
  }

  // A picture whose top half is `top` and bottom half `bottom`.
  static host::Value Halves(int w, int h, RGBA top, RGBA bottom, bool alpha = false) {
    host::ObjectRef picture = halves::NewPicture(w, h, top, bottom, alpha);
    EXPECT_TRUE(picture);
    return host::Value(std::move(picture));
  }

  // An NSImageQRX made by initWithPicture; nil when the init failed.
  host::Value ImageFrom(const host::Value& picture, const host::Value& mask = {}) {
    host::Value image(host().newInstance("NSImageQRX"));
    const host::CallResult made = Call(image, kInitWithPicture, {picture, mask});
    EXPECT_TRUE(made.ok() && !made.raised()) << made.describe();
    if (!made.ok() || !made.value().asBool()) return {};
    return image;
  }

  // A picture returned by a member, checked for a clean call.
  host::Value PictureCall(const host::Value& object, const char* member,
                          const std::vector<host::Value>& args = {}) {
    const host::CallResult result = Call(object, member, args);
    EXPECT_TRUE(result.ok() && !result.raised()) << member << ": " << result.describe();
    return result.value();
  }

  static void ExpectHalves(host::REALobject picture, RGBA top, RGBA bottom) {
    const std::optional<host::PictureFacts> facts = host::InspectPicture(picture);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->locks, 0);
    for (int y : {0, facts->height / 2 - 1})
      EXPECT_TRUE(Near(*host::PicturePixel(picture, 1, y), top)) << y;
    for (int y : {facts->height / 2, facts->height - 1})
      EXPECT_TRUE(Near(*host::PicturePixel(picture, 1, y), bottom))
          << y << ": " << *host::PicturePixel(picture, 1, y);
  }

  void ExpectImageHalves(const host::Value& image, RGBA top, RGBA bottom) {
    NSImage* native = ImageOf(image);
    ASSERT_NE(native, nullptr);
    const int h = static_cast<int>(native->size().height);
    EXPECT_TRUE(Near(ImagePixel(native, 1, 0), top)) << ImagePixel(native, 1, 0);
    EXPECT_TRUE(Near(ImagePixel(native, 1, h - 1), bottom)) << ImagePixel(native, 1, h - 1);
  }

  host::Value Color(NSColor* color) {
    RegisterFamilyClasses();
    host::ObjectRef object = host().newInstance("NSColorQRX");
    *reinterpret_cast<NSObject**>(reinterpret_cast<char*>(object.get()) + host::kInstanceDataOffset) =
        NSRef<NSColor>::retain(color).release();
    return host::Value(std::move(object));
  }
};

class EveryPictureKind : public PictureBridgeTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(EveryPictureKind, PictureToImageToPictureKeepsPixelsUpright) {
  const Kind kind = GetParam();
  LoadAs(kind);
  const host::Value picture = Halves(8, 6, kRed, kBlue);
  const host::Value image = ImageFrom(picture);
  ASSERT_FALSE(image.isNil());
  ExpectImageHalves(image, kRed, kBlue);
  EXPECT_EQ(host::InspectPicture(picture.object())->locks, 0);

  const host::Value copy = PictureCall(image, kCopyPicture);
  if (kind.app != host::AppKind::Desktop) {
    // Console pictures are no bitmap contexts for Cocoa to draw into.
    EXPECT_TRUE(copy.isNil());
    return;
  }
  ASSERT_FALSE(copy.isNil());
  EXPECT_EQ(host::InspectPicture(copy.object())->width, 8);
  ExpectHalves(copy.object(), kRed, kBlue);
  const host::Value alpha = PictureCall(image, kCopyAlpha);
  ASSERT_FALSE(alpha.isNil());
  EXPECT_TRUE(host::InspectPicture(alpha.object())->hasAlphaChannel);
  ExpectHalves(alpha.object(), kRed, kBlue);
}

TEST_P(EveryPictureKind, MaskBecomesAlphaAndComesBack) {
  const Kind kind = GetParam();
  LoadAs(kind);
  const host::Value picture = Halves(8, 6, kRed, kGreen);
  const host::Value mask = Halves(8, 6, kBlack, kWhite);  // top opaque, bottom transparent
  const host::Value image = ImageFrom(picture, mask);
  ASSERT_FALSE(image.isNil());
  ExpectImageHalves(image, kRed, kClear);
  // The mask picture is written pixel by pixel, so console pictures get it too.
  ExpectHalves(PictureCall(image, kCopyMask).object(), kBlack, kWhite);
  if (kind.app != host::AppKind::Desktop) {
    // Drawn copies need a bitmap context.
    EXPECT_TRUE(PictureCall(image, kCopyAlpha).isNil());
    EXPECT_TRUE(PictureCall(image, kCopyWithMask).isNil());
    return;
  }

  ExpectHalves(PictureCall(image, kCopyAlpha).object(), kRed, kClear);
  const host::Value withMask = PictureCall(image, kCopyWithMask);
  ASSERT_FALSE(withMask.isNil());
  // Where the mask hides everything the colour carries nothing.
  ExpectHalves(withMask.object(), kRed, kBlack);
  host::ObjectRef itsMask = host::PictureMask(withMask.object(), false);
  ASSERT_TRUE(itsMask);
  ExpectHalves(itsMask.get(), kBlack, kWhite);
}

// Soft edges copied into an opaque picture with a mask: the mask carries
// the coverage, so the colour stays straight, as the copy with alpha has it.
TEST_P(EveryPictureKind, AlphaPictureRoundTrip) {
  const Kind kind = GetParam();
  if (kind.app != host::AppKind::Desktop) GTEST_SKIP() << "console pictures have no alpha channel";
  LoadAs(kind);
  const host::Value picture = Halves(8, 6, kBlue, kClear, true);
  const host::Value image = ImageFrom(picture);
  ASSERT_FALSE(image.isNil());
  const host::Value alpha = PictureCall(image, kCopyAlpha);
  ASSERT_FALSE(alpha.isNil());
  const RGBA top = *host::PicturePixel(alpha.object(), 1, 0);
  EXPECT_TRUE(Near(top, kBlue)) << top;
  // The host renders alpha on newer systems; an older one reads the colours only.
  if (NewerSystem()) ExpectHalves(alpha.object(), kBlue, kClear);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryPictureKind,
                         ::testing::Values(Kind{"Desktop1", host::AppKind::Desktop, 1, 1},
                                           Kind{"Desktop2", host::AppKind::Desktop, 2, 2},
                                           Kind{"Desktop3", host::AppKind::Desktop, 3, 1},
                                           Kind{"Desktop4", host::AppKind::Desktop, 4, 2},
                                           Kind{"Desktop5", host::AppKind::Desktop, 5, 1},
                                           Kind{"Desktop6", host::AppKind::Desktop, 6, 2},
                                           Kind{"Console", host::AppKind::Console, 6, 2},
                                           Kind{"Web", host::AppKind::Web, 6, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PictureBridgeTest, SoftEdgesKeepTheirColourUnderAMask) {
  // Drawn copies need a bitmap context: every desktop picture format.
  for (std::uint32_t format = 1; format <= 6; ++format) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    LoadAs(Kind{"Desktop", host::AppKind::Desktop, format, format % 2 ? 1u : 2u});
    const host::Value picture = Halves(8, 6, kRed, kGreen);
    const host::Value mask = Halves(8, 6, kBlack, {128, 128, 128, 255});  // bottom half covered by half
    const host::Value image = ImageFrom(picture, mask);
    ASSERT_FALSE(image.isNil());
    const host::Value withMask = PictureCall(image, kCopyWithMask);
    ASSERT_FALSE(withMask.isNil());
    const RGBA soft = *host::PicturePixel(withMask.object(), 1, 5);
    EXPECT_LE(soft.r, 2) << soft;
    EXPECT_GE(soft.g, 253) << soft;
    EXPECT_LE(soft.b, 2) << soft;
    host::ObjectRef itsMask = host::PictureMask(withMask.object(), false);
    ASSERT_TRUE(itsMask);
    const RGBA coverage = *host::PicturePixel(itsMask.get(), 1, 5);
    EXPECT_NEAR(coverage.r, 128, 2) << coverage;
    EXPECT_EQ(soft.a, 255);  // the mask, not the picture, carries the coverage
    ExpectHalves(withMask.object(), kRed, soft);
    // The same colour as the copy with alpha.
    const RGBA alpha = *host::PicturePixel(PictureCall(image, kCopyAlpha).object(), 1, 5);
    EXPECT_NEAR(alpha.g, soft.g, 2) << alpha;
    EXPECT_NEAR(alpha.a, 127, 2) << alpha;
  }
}

TEST_F(PictureBridgeTest, MaskedPixelsArePremultipliedByTheInvertedRedOfTheMask) {
  const host::Value picture = Halves(4, 4, {200, 100, 50, 255}, {200, 100, 50, 255});
  // Only the mask's red counts: (0, 255, 255) is black.
  const host::Value mask = Halves(4, 4, {55, 0, 0, 255}, {0, 255, 255, 255});
  const host::Value image = ImageFrom(picture, mask);
  ASSERT_FALSE(image.isNil());
  NSArray* reps = ImageOf(image)->representations();
  ASSERT_EQ(reps->count(), 1u);
  auto* bitmap = objc_cast<NSBitmapImageRep>(reps->objectAtIndex(0));
  ASSERT_NE(bitmap, nullptr);
  const std::uint8_t* top = bitmap->bitmapData();
  EXPECT_EQ(std::vector<int>(top, top + 4), (std::vector<int>{156, 78, 39, 200}));
  const std::uint8_t* bottom = bitmap->bitmapData() + 3 * bitmap->bytesPerRow();
  EXPECT_EQ(std::vector<int>(bottom, bottom + 4), (std::vector<int>{200, 100, 50, 255}));
}

TEST_F(PictureBridgeTest, MaskOfAnotherSizeFailsTheInit) {
  const host::Value picture = Halves(8, 6, kRed, kBlue);
  const host::Value narrow = Halves(7, 6, kBlack, kWhite);
  host::Value image(host().newInstance("NSImageQRX"));
  const host::CallResult made = Call(image, kInitWithPicture, {picture, narrow});
  ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
  EXPECT_FALSE(made.value().asBool());
  EXPECT_EQ(HandleOf(image), 0);
  EXPECT_EQ(host::InspectPicture(picture.object())->locks, 0);
  EXPECT_EQ(host::InspectPicture(narrow.object())->locks, 0);
}

TEST_F(PictureBridgeTest, TheConstructorTakesAPictureAndNilGivesAnEmptyObject) {
  const host::Value picture = Halves(8, 6, kRed, kBlue);
  const host::CallResult made = host().construct("NSImageQRX", {picture});
  ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
  ExpectImageHalves(made.value(), kRed, kBlue);

  // No argument checks: nil pictures give an empty object and no exception.
  host::Value empty(host().newInstance("NSImageQRX"));
  const host::CallResult none =
      Call(empty, "Constructor(image as Picture, mask as picture = nil)", {host::Value()});
  ASSERT_TRUE(none.ok() && !none.raised()) << none.describe();
  EXPECT_EQ(HandleOf(empty), 0);
  const host::CallResult init = Call(empty, kInitWithPicture, {host::Value()});
  ASSERT_TRUE(init.ok() && !init.raised()) << init.describe();
  EXPECT_FALSE(init.value().asBool());
  for (const char* member : {kCopyPicture, kCopyAlpha, kCopyMask, kCopyWithMask}) {
    const host::CallResult copy = Call(empty, member);
    EXPECT_TRUE(copy.ok() && !copy.raised() && copy.value().isNil()) << member << copy.describe();
  }
}

struct RectCase {
  int x, y, w, h;
  int width, height;  // 0: nil
};

TEST_F(PictureBridgeTest, RectanglesAreClippedAndRefused) {
  const host::Value image = ImageFrom(Halves(100, 50, kRed, kBlue));
  ASSERT_FALSE(image.isNil());
  const RectCase cases[] = {
      {10, 10, 0, 0, 90, 40}, {90, 0, 20, 20, 10, 20}, {100, 0, 5, 5, 0, 0},  {0, 50, 5, 5, 0, 0},
      {-1, 0, 5, 5, 0, 0},    {0, 0, -5, 5, 0, 0},     {0, 0, 0, 0, 100, 50},
  };
  for (const char* member : {kCopyPictureRect, kCopyAlphaRect}) {
    for (const RectCase& c : cases) {
      SCOPED_TRACE(std::string(member) + " " + std::to_string(c.x) + "," + std::to_string(c.y) + "," +
                   std::to_string(c.w) + "," + std::to_string(c.h));
      const host::Value picture = PictureCall(image, member,
                                              {host::Value::integer(c.x), host::Value::integer(c.y),
                                               host::Value::integer(c.w), host::Value::integer(c.h)});
      if (c.width == 0) {
        EXPECT_TRUE(picture.isNil());
        continue;
      }
      ASSERT_FALSE(picture.isNil());
      const host::PictureFacts facts = *host::InspectPicture(picture.object());
      EXPECT_EQ(facts.width, c.width);
      EXPECT_EQ(facts.height, c.height);
    }
  }
}

TEST_F(PictureBridgeTest, FractionalSizesAreTruncated) {
  const host::Value image = ImageFrom(Halves(100, 50, kRed, kBlue));
  ASSERT_FALSE(image.isNil());
  ASSERT_TRUE(Call(image, "setSize(width as double, height as double)", {99.9, 50.5}).ok());
  for (const char* member : {kCopyPicture, kCopyAlpha, kCopyMask}) {
    SCOPED_TRACE(member);
    const host::Value picture = PictureCall(image, member);
    ASSERT_FALSE(picture.isNil());
    EXPECT_EQ(host::InspectPicture(picture.object())->width, 99);
    EXPECT_EQ(host::InspectPicture(picture.object())->height, 50);
  }
}

// Sizes that are no pixel count (not finite, past 32 bits, past a
// picture's side) give nil, checked before anything is converted, taken or
// drawn.
TEST_F(PictureBridgeTest, SizesThatAreNoPixelCountGiveNil) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double width, height;
  } cases[] = {{1e30, 10}, {10, inf}, {std::nan(""), 10}, {3e9, 3e9}, {-inf, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const host::Value image = ImageFrom(Halves(4, 4, kRed, kBlue));
    ASSERT_FALSE(image.isNil());
    ASSERT_TRUE(Call(image, "setSize(width as double, height as double)", {c.width, c.height}).ok());
    for (const char* member : {kCopyPicture, kCopyAlpha, kCopyMask}) {
      SCOPED_TRACE(member);
      EXPECT_TRUE(PictureCall(image, member).isNil());
    }
  }
  // A mask is a host picture of at most 32767 a side.
  const host::Value wide = ImageFrom(Halves(4, 4, kRed, kBlue));
  ASSERT_TRUE(Call(wide, "setSize(width as double, height as double)", {40000.0, 4.0}).ok());
  EXPECT_TRUE(PictureCall(wide, kCopyMask).isNil());
}

TEST_F(PictureBridgeTest, RectangleSourceIsInTheImagesOwnCoordinates) {
  // The image's y runs up from its bottom edge: (0, 0, w, 3) is the bottom half.
  const host::Value image = ImageFrom(Halves(8, 6, kRed, kBlue));
  ASSERT_FALSE(image.isNil());
  const host::Value bottom = PictureCall(
      image, kCopyPictureRect,
      {host::Value::integer(0), host::Value::integer(0), host::Value::integer(8), host::Value::integer(3)});
  ASSERT_FALSE(bottom.isNil());
  ExpectHalves(bottom.object(), kBlue, kBlue);
  const host::Value top = PictureCall(
      image, kCopyPictureRect,
      {host::Value::integer(0), host::Value::integer(3), host::Value::integer(8), host::Value::integer(3)});
  ASSERT_FALSE(top.isNil());
  ExpectHalves(top.object(), kRed, kRed);
}

TEST_F(PictureBridgeTest, BackgroundColourShowsThroughTransparentParts) {
  const host::Value image = LoadedImage(4, true);  // red top, transparent bottom
  const host::Value green = Color(NSColor::colorWithDeviceRed(0, 1, 0, 1));
  const host::Value over = PictureCall(image, kCopyPicture, {host::Value(), green});
  ASSERT_FALSE(over.isNil());
  ExpectHalves(over.object(), kRed, kGreen);
  const host::Value rect =
      PictureCall(image, kCopyPictureRect,
                  {host::Value::integer(0), host::Value::integer(0), host::Value::integer(4),
                   host::Value::integer(0), host::Value(), green});
  ASSERT_FALSE(rect.isNil());
  EXPECT_EQ(host::InspectPicture(rect.object())->width, 4);
  ExpectHalves(rect.object(), kRed, kGreen);
}

TEST_F(PictureBridgeTest, CopyMaskIsBlackWhereOpaqueAndWhiteWhereTransparent) {
  ExpectHalves(PictureCall(LoadedImage(4, true), kCopyMask).object(), kBlack, kWhite);
  ExpectHalves(PictureCall(LoadedImage(4, false), kCopyMask).object(), kBlack, kBlack);
}

TEST_F(PictureBridgeTest, CopyPictureWithMaskOfAnOpaqueImageHasNoMask) {
  const host::Value image = ImageFrom(Halves(8, 6, kRed, kBlue));
  ASSERT_FALSE(image.isNil());
  const host::Value copy = PictureCall(image, kCopyWithMask);
  ASSERT_FALSE(copy.isNil());
  ExpectHalves(copy.object(), kRed, kBlue);
  EXPECT_FALSE(host::InspectPicture(copy.object())->hasMask);
}

TEST_F(PictureBridgeTest, APicturesOwnMaskIsUsedWhenNoneIsGiven) {
  const host::Value picture = Halves(8, 6, kRed, kBlue);
  host::ObjectRef mask = host::PictureMask(picture.object(), true);
  ASSERT_TRUE(mask);
  ASSERT_TRUE(host::FillPicture(mask.get(), 0, 3, 8, 3, kWhite));
  const host::Value image = ImageFrom(picture);
  ASSERT_FALSE(image.isNil());
  ExpectImageHalves(image, kRed, kClear);
}

TEST_F(PictureBridgeTest, APictureTheHostWillNotLockIsCopiedOnceAndGivenBack) {
  // Every typed lock refused: an older system tries one copy of the picture,
  // which cannot be locked either; a newer one has the host render it.
  host::Config config;
  config.withheld = {"REALLockPictureDescription"};
  ASSERT_TRUE(Load(config).ok);
  const host::Value picture = Halves(8, 6, kRed, kBlue);
  const host::Value image = ImageFrom(picture);
  if (NewerSystem())
    ExpectImageHalves(image, kRed, kBlue);
  else
    EXPECT_TRUE(image.isNil());
  EXPECT_EQ(host::InspectPicture(picture.object())->locks, 0);
}

// A picture (or mask) whose lock the host refuses is read through a fresh
// copy of it, upright, and every lock and copy is given back.
TEST_F(PictureBridgeTest, APictureWhoseLockIsRefusedIsReadThroughACopy) {
  for (double version : {2013.04, 2011.0}) {
    SCOPED_TRACE(version);
    host::Config config;
    config.withheld = {"REALCopyPictureCGImage"};  // the pixels are read, not rendered by the host
    config.version = version;
    ASSERT_TRUE(Load(config).ok);
    Rebaseline();
    {
      const host::Value picture = Halves(8, 6, kRed, kBlue);
      ASSERT_TRUE(host::RefusePictureLocks(picture.object(), true));
      ExpectImageHalves(ImageFrom(picture), kRed, kBlue);

      const host::Value masked = Halves(8, 6, kRed, kGreen);
      const host::Value mask = Halves(8, 6, kBlack, kWhite);
      ASSERT_TRUE(host::RefusePictureLocks(mask.object(), true));
      ExpectImageHalves(ImageFrom(masked, mask), kRed, kClear);
      for (const host::Value* p : {&picture, &masked, &mask})
        EXPECT_EQ(host::InspectPicture(p->object())->locks, 0);
    }
    EXPECT_TRUE(ExpectBalanced());
  }
}

TEST_F(PictureBridgeTest, ANativeExceptionWhileDrawingGivesEverythingBack) {
  // An image whose representation raises when drawn: every copy gives nil
  // (with a host exception through the companion), the pictures made on the
  // way are given back (the ledger checks it) and the current graphics
  // context is the one from before.
  const host::Value image = ImageRaisingWhenDrawn();
  ASSERT_FALSE(image.isNil());
  NSRef<CGColorSpace> rgb = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateDeviceRGB());
  NSRef<CGContext> port = NSRef<CGContext>::adopt(
      CGBitmapContextCreate(nullptr, 1, 1, 8, 0, rgb.get(), kCGImageAlphaPremultipliedLast));
  ASSERT_TRUE(port);
  NSGraphicsContext* before = NSGraphicsContext::graphicsContextWithGraphicsPort(port.get(), false);
  NSGraphicsContext::setCurrentContext(before);
  const support::ScopeExit clear([] { NSGraphicsContext::setCurrentContext(nullptr); });
  for (const char* member : {kCopyPicture, kCopyAlpha, kCopyMask}) {
    SCOPED_TRACE(member);
    const host::CallResult result = Call(image, member);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result.value().isNil());
    EXPECT_EQ(result.raised(), CompanionPresent());
    EXPECT_EQ(TakeLog(),
              std::vector<std::string>{"A NSGenericException: the probe refuses to be drawn, Info: (null)"});
    EXPECT_EQ(NSGraphicsContext::currentContext(), before);
  }
}

TEST_F(PictureBridgeTest, OlderHostsGetNoAlphaPictures) {
  for (double version : {2011.03, 2010.0}) {
    SCOPED_TRACE(version);
    LoadAs(Kind{"Desktop", host::AppKind::Desktop, 6, 2}, version);
    const host::Value image = ImageFrom(Halves(8, 6, kRed, kBlue));
    ASSERT_FALSE(image.isNil());
    EXPECT_TRUE(PictureCall(image, kCopyAlpha).isNil());
    ExpectHalves(PictureCall(image, kCopyPicture).object(), kRed, kBlue);
  }
}

}  // namespace
}  // namespace qrxtest
