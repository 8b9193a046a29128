// The representation base class: a representation class plugged into the
// registry is chosen by content and drawn through draw(), and lazily read
// bitmaps decode once when several threads ask at the same time.
#include <AppKit/NSColor.h>
#include <AppKit/NSGraphicsContext.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "imaging_fixtures.h"

namespace imaging::test {
namespace {

// A representation of a 10 by 10 point square whose lower half is green,
// read from data that starts with "QRXT".
class SquareRep : public NSImageRep {
  OBJC_CLASS(SquareRep, NSImageRep)
  static bool canRead(NSData* d) { return d && d->length() >= 4 && std::memcmp(d->bytes(), "QRXT", 4) == 0; }
  bool draw() override {
    NSColor::colorWithCalibratedRed(0, 1, 0, 1)->set();
    NSRectFill(NSMakeRect(0, 0, 10, 5));
    return true;
  }
};

void SetUpSquareRep(Class cls) {
  cls->addClassMethod("canInitWithData:",
                      reinterpret_cast<IMP>(+[](void*, SEL, NSData* d) { return SquareRep::canRead(d); }));
  cls->addClassMethod("imageRepsWithData:", reinterpret_cast<IMP>(+[](void*, SEL, NSData*) {
                        NSRef<SquareRep> rep = NSRef<SquareRep>::adopt(SquareRep::alloc());
                        rep->setSize(NSMakeSize(10, 10));
                        return static_cast<NSArray*>(NSArray::arrayWithObject(rep.get()));
                      }));
  cls->addClassMethod("imageUnfilteredTypes", reinterpret_cast<IMP>(+[](void*, SEL) {
                        return NSArray::arrayWithObject(CFSTR("org.example.square"));
                      }));
}

}  // namespace
}  // namespace imaging::test

using imaging::test::SquareRep;
OBJC_CLASS_IMPL_SETUP(SquareRep, imaging::test::SetUpSquareRep)

namespace imaging::test {
namespace {

class ImageRepTest : public ImagingTest {};

TEST_F(ImageRepTest, ARegisteredClassIsChosenByContentAndDrawn) {
  NSImageRep::registerImageRepClass(SquareRep::classObject());
  NSData* data = NSData::dataWithBytes("QRXT....", 8);
  EXPECT_EQ(NSImageRep::imageRepClassForData(data), SquareRep::classObject());
  EXPECT_EQ(NSImageRep::imageRepClassForType(CFSTR("org.example.square")), SquareRep::classObject());
  EXPECT_TRUE(NSImage::imageTypes()->containsObject(CFSTR("org.example.square")));
  NSImage* image = NSImage::alloc()->initWithData(data)->autorelease();
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->isValid());
  EXPECT_EQ(image->size().width, 10);

  // Drawn scaled, and only its upper half: the base class composites a
  // rendering of draw().
  NSRef<NSBitmapImageRep> whole = canvas(20, 20);
  drawInto(whole.get(),
           [&] { image->drawInRect(NSMakeRect(0, 0, 20, 20), NSZeroRect, NSCompositeSourceOver, 1); });
  EXPECT_TRUE(near(pixel(whole.get(), 10, 15), RGBA{0, 255, 0, 255}, 0));
  EXPECT_EQ(pixel(whole.get(), 10, 5)[3], 0);
  NSRef<NSBitmapImageRep> part = canvas(20, 20);
  drawInto(part.get(), [&] {
    image->drawInRect(NSMakeRect(0, 0, 20, 20), NSMakeRect(0, 0, 10, 5), NSCompositeSourceOver, 0.5);
  });
  EXPECT_TRUE(near(pixel(part.get(), 10, 2), RGBA{0, 255, 0, 128}, 2));
  // Encoded through a rendering.
  NSBitmapImageRep* tiff = NSBitmapImageRep::imageRepWithData(image->TIFFRepresentation());
  ASSERT_NE(tiff, nullptr);
  EXPECT_TRUE(near(pixel(tiff, 5, 8), RGBA{0, 255, 0, 255}, 0));

  NSImageRep::unregisterImageRepClass(SquareRep::classObject());
  EXPECT_EQ(NSImageRep::imageRepClassForData(data), nullptr);
  EXPECT_EQ(NSImage::alloc()->initWithData(data), nullptr);
}

TEST_F(ImageRepTest, ConcurrentFirstUsesDecodeOnce) {
  NSBitmapImageRep* rep =
      NSBitmapImageRep::imageRepWithData(dataOf(encode(halves(300, 200), codecs::Format::png)));
  ASSERT_NE(rep, nullptr);
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      AutoreleasePoolScope pool;
      const bool ok = t % 2 ? rep->CGImage() != nullptr : rep->bytesPerRow() == 900;
      if (ok && near(pixel(rep, 5, 5), kTop, 0)) ++good;
    });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(good, 6);
  EXPECT_EQ(rep->decodeStats().fullDecodes, 1u);
}

}  // namespace
}  // namespace imaging::test
