// HEIC, AVIF and WebP through NSImage and NSBitmapImageRep: loaded upright
// (a file's own rotation and its EXIF orientation turn it once), frames of
// a collection and of an animation selected through the current frame, a
// reduced draw that takes the current frame's thumbnail, written out again
// without a second turn, and listed in the type lists.
#include <AppKit/NSGraphicsContext.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSNumber.h>

#include <fstream>
#include <iterator>

#include "imaging_fixtures.h"

namespace imaging::test {
namespace {

class HeifWebpImageTest : public ImagingTest {};

// The quadrants of tests/data/codecs/make_heif_webp.py: top left, top
// right, bottom left, bottom right, 64 by 48 pixels.
using Quadrants = std::array<RGBA, 4>;
constexpr Quadrants kQuadrants = {
    {{220, 40, 40, 255}, {40, 60, 220, 255}, {40, 200, 60, 255}, {230, 210, 40, 255}}};
constexpr Quadrants kFrames[3] = {
    kQuadrants,
    {{{250, 250, 250, 255}, {10, 10, 10, 255}, {10, 10, 10, 255}, {250, 250, 250, 255}}},
    {{{120, 30, 160, 255}, {120, 30, 160, 255}, {250, 140, 20, 255}, {250, 140, 20, 255}}},
};

NSData* fixture(const char* name) {
  std::ifstream in(fixturePath(name), std::ios::binary);
  return dataOf(codecs::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

NSBitmapImageRep* firstBitmap(NSImage* image) {
  return image ? objc_cast<NSBitmapImageRep>(image->representations()->objectAtIndex(0)) : nullptr;
}

void expectQuadrants(NSBitmapImageRep* rep, int w, int h, const Quadrants& q, int tolerance) {
  for (int i = 0; i < 4; ++i) {
    const int x = (i % 2) ? w * 3 / 4 : w / 4, y = (i / 2) ? h * 3 / 4 : h / 4;
    EXPECT_TRUE(near(pixel(rep, x, y), q[size_t(i)], tolerance)) << "quadrant " << i;
  }
}

NSNumber* number(NSBitmapImageRep* rep, NSString* key) {
  return objc_cast<NSNumber>(rep->valueForProperty(key));
}

TEST_F(HeifWebpImageTest, ImagesLoadUprightAndAreMeasuredFromTheirHeaders) {
  for (const char* file :
       {"heif/halves.heic", "heif/halves.avif", "heif/orientation7.heic", "heif/orientation6-exif.heic",
        "heif/exif-only6.heic", "webp/lossy.webp", "webp/icc-exif6.webp"}) {
    SCOPED_TRACE(file);
    NSData* data = fixture(file);
    EXPECT_TRUE(NSImage::canInitWithData(data));
    NSImage* image = NSImage::alloc()->initWithData(data)->autorelease();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size().width, 64);
    EXPECT_EQ(image->size().height, 48);
    NSBitmapImageRep* rep = firstBitmap(image);
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(rep->decodeStats().fullDecodes, 0u);
    EXPECT_EQ(rep->pixelsWide(), 64);
    expectQuadrants(rep, 64, 48, kQuadrants, 12);
  }
}

// The pixels of a file whose rotation libheif applied are upright; the EXIF
// block written with them must not say to turn them again.
TEST_F(HeifWebpImageTest, TurnedPixelsAreWrittenOutUpright) {
  NSBitmapImageRep* rep = NSBitmapImageRep::imageRepWithData(fixture("heif/orientation6-exif.heic"));
  ASSERT_NE(rep, nullptr);
  NSData* jpeg = rep->representationUsingType(NSJPEGFileType, nullptr);
  ASSERT_NE(jpeg, nullptr);
  NSImage* back = NSImage::alloc()->initWithData(jpeg)->autorelease();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->size().width, 64);
  expectQuadrants(firstBitmap(back), 64, 48, kQuadrants, 16);
}

TEST_F(HeifWebpImageTest, FramesAreSelectedThroughTheCurrentFrame) {
  struct Case {
    const char* file;
    bool animated;
  } cases[] = {{"heif/collection.heic", false}, {"webp/animated.webp", true}};
  const float durations[] = {0.1f, 0.25f, 0.04f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    NSBitmapImageRep* rep = NSBitmapImageRep::imageRepWithData(fixture(c.file));
    ASSERT_NE(rep, nullptr);
    ASSERT_NE(number(rep, NSImageFrameCount), nullptr);
    EXPECT_EQ(number(rep, NSImageFrameCount)->intValue(), 3);
    if (c.animated) {
      ASSERT_NE(number(rep, NSImageLoopCount), nullptr);
      EXPECT_EQ(number(rep, NSImageLoopCount)->intValue(), 3);
    } else {
      EXPECT_EQ(rep->valueForProperty(NSImageLoopCount), nullptr);
      EXPECT_EQ(rep->valueForProperty(NSImageCurrentFrameDuration), nullptr);
    }
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(frame);
      rep->setProperty(NSImageCurrentFrame, NSNumber::numberWithInt(frame));
      EXPECT_EQ(number(rep, NSImageCurrentFrame)->intValue(), frame);
      if (c.animated) {
        EXPECT_FLOAT_EQ(number(rep, NSImageCurrentFrameDuration)->floatValue(), durations[frame]);
      }
      expectQuadrants(rep, 64, 48, kFrames[frame], 12);
    }
  }
}

// Drawn at half size, a collection's image comes from its own thumbnail:
// the current frame's, not the primary image's.
TEST_F(HeifWebpImageTest, AReducedDrawTakesTheCurrentFramesThumbnail) {
  NSBitmapImageRep* rep = NSBitmapImageRep::imageRepWithData(fixture("heif/collection.heic"));
  ASSERT_NE(rep, nullptr);
  rep->setProperty(NSImageCurrentFrame, NSNumber::numberWithInt(2));  // decodes to count the frames
  const uint64_t full = rep->decodeStats().fullDecodes;
  NSRef<NSBitmapImageRep> c = canvas(32, 24);
  drawInto(c.get(), [&] {
    rep->drawInRect(NSMakeRect(0, 0, 32, 24), NSZeroRect, NSCompositeCopy, 1, false, nullptr);
  });
  EXPECT_EQ(rep->decodeStats().fullDecodes, full);
  EXPECT_EQ(rep->decodeStats().scaledDecodes, 1u);
  EXPECT_EQ(rep->decodeStats().lastWidth, 32u);
  expectQuadrants(c.get(), 32, 24, kFrames[2], 16);
}

TEST_F(HeifWebpImageTest, TheTypeListsNameTheFormats) {
  NSArray* types = NSImage::imageTypes();
  NSArray* extensions = NSImage::imageFileTypes();
  for (const char* type : {"public.heic", "public.heif", "public.avif", "org.webmproject.webp"}) {
    SCOPED_TRACE(type);
    EXPECT_TRUE(types->containsObject(NSString::stringWithUTF8String(type)));
    EXPECT_TRUE(NSBitmapImageRep::imageTypes()->containsObject(NSString::stringWithUTF8String(type)));
  }
  for (const char* extension : {"heic", "heif", "avif", "webp"}) {
    SCOPED_TRACE(extension);
    EXPECT_TRUE(extensions->containsObject(NSString::stringWithUTF8String(extension)));
  }
}

}  // namespace
}  // namespace imaging::test
