// The category ImageAdditionsQRX on NSImage.
#include <image/ImageAdditions.h>

#include <plugin/NativeInit.h>

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSGraphics.h>
#include <AppKit/NSImage.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSEnumerator.h>
#include <Foundation/NSNumber.h>

#include <support/Ref.h>

#include <mutex>

namespace {

// Encodes an NSImage as JPEG, PNG, BMP or GIF and adds the encoders to NSImage as Objective-C
// methods. JPEG and BMP first go through opaqueBitmapImageRepQRX, which paints the image on white
// where needed; PNG and GIF are made from the image's TIFF data and skip that step. An encoder
// returns null when it gets no bitmap to work on. RegisterImageAdditions has to run before the
// methods can be called by selector.
constexpr float kDefaultJPEGFactor = 0.8f;

}  // namespace

namespace ImageAdditionsQRX {

NSBitmapImageRep* opaqueBitmapImageRepQRX(NSImage* image) {
  if (!image) return nullptr;
  // An image without representations has nothing to flatten.
  NSArray* reps = image->representations();
  if (!reps || reps->count() == 0) return nullptr;
  // Only the first representation is looked at. If it is a bitmap without alpha it is returned as
  // it is, and nothing is drawn.
  if (auto* first = objc_cast<NSBitmapImageRep>(reps->objectAtIndex(0)); first && !first->hasAlpha())
    return first;

  const NSSize size = image->size();
  NSImage* canvas =
      objc_autorelease(AllocInit<NSImage>([&](NSImage* fresh) { return fresh->initWithSize(size); }));
  if (!canvas) return nullptr;
  {
    canvas->lockFocus();
    // A representation that raises while drawn must not leave the canvas focused.
    const support::ScopeExit unlock([canvas] { canvas->unlockFocus(); });
    // White has to be laid down before the image: drawn over it, clear areas end up white and
    // half-transparent black turns grey.
    NSColor::whiteColor()->set();
    NSRectFill(NSMakeRect(0, 0, size.width, size.height));
    image->compositeToPoint(NSZeroPoint, NSCompositeSourceOver);
  }

  NSEnumerator* canvasReps = objc_send(canvas->representations(), &NSArray::objectEnumerator);
  // Takes the first bitmap the canvas offers. If there is none, the TIFF data below is decoded
  // into one.
  while (NSObject* rep = objc_send(canvasReps, &NSEnumerator::nextObject))
    if (auto* bitmap = objc_cast<NSBitmapImageRep>(rep)) return bitmap;
  return NSBitmapImageRep::imageRepWithData(canvas->TIFFRepresentation());
}

NSData* JPEGRepresentationQRX(NSImage* image) {
  return JPEGRepresentationWithCompressionFactorQRX(image, kDefaultJPEGFactor);
}

NSData* JPEGRepresentationWithCompressionFactorQRX(NSImage* image, float factor) {
  NSBitmapImageRep* bitmap = opaqueBitmapImageRepQRX(image);
  if (!bitmap) return nullptr;
  // The factor is passed on unchecked by this function and matters only for JPEG, so the other
  // encoders do not set it.
  NSDictionary* properties =
      NSDictionary::dictionaryWithObject(NSNumber::numberWithFloat(factor), NSImageCompressionFactor);
  return bitmap->representationUsingType(NSJPEGFileType, properties);
}

NSData* PNGRepresentationQRX(NSImage* image) {
  // Starts from TIFF and not from the flattened bitmap, so that transparency can reach the PNG.
  NSData* tiff = objc_send(image, &NSImage::TIFFRepresentation);
  if (!tiff) return nullptr;
  NSBitmapImageRep* bitmap = NSBitmapImageRep::imageRepWithData(tiff);
  if (!bitmap) return nullptr;
  return bitmap->representationUsingType(NSPNGFileType, nullptr);
}

NSData* BMPRepresentationQRX(NSImage* image) {
  NSBitmapImageRep* bitmap = opaqueBitmapImageRepQRX(image);
  if (!bitmap) return nullptr;
  return bitmap->representationUsingType(NSBMPFileType, nullptr);
}

NSData* GIFRepresentationQRX(NSImage* image) {
  NSData* tiff = objc_send(image, &NSImage::TIFFRepresentation);
  if (!tiff) return nullptr;
  NSBitmapImageRep* bitmap = NSBitmapImageRep::imageRepWithData(tiff);
  if (!bitmap) return nullptr;
  NSDictionary* properties =
      NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(YES), NSImageDitherTransparency);
  if (!properties) return nullptr;
  const NSSize size = image->size();
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(size.width > 0) || !(size.height > 0)) return nullptr;
  return bitmap->representationUsingType(NSGIFFileType, properties);
}

}  // namespace ImageAdditionsQRX

namespace {

// Makes one function with the self and selector arguments of a method for each encoder passed in,
// so the encoders themselves can stay plain functions.
template <NSData* (*Encoder)(NSImage*)>
NSData* EncoderMethod(void* self, SEL) {
  return Encoder(static_cast<NSImage*>(static_cast<NSObject*>(self)));
}

NSData* JPEGWithFactorMethod(void* self, SEL, float factor) {
  return ImageAdditionsQRX::JPEGRepresentationWithCompressionFactorQRX(
      static_cast<NSImage*>(static_cast<NSObject*>(self)), factor);
}

NSBitmapImageRep* OpaqueBitmapMethod(void* self, SEL) {
  return ImageAdditionsQRX::opaqueBitmapImageRepQRX(static_cast<NSImage*>(static_cast<NSObject*>(self)));
}

}  // namespace

void RegisterImageAdditions() {
  static std::once_flag once;
  // Registration may be asked for repeatedly or from several threads; the methods are added once,
  // and other callers wait until that is done.
  std::call_once(once, [] {
    using namespace ImageAdditionsQRX;
    Class cls = NSImage::classObject();
    class_addMethod(cls, "opaqueBitmapImageRepQRX", reinterpret_cast<IMP>(&OpaqueBitmapMethod));
    class_addMethod(cls, "JPEGRepresentationQRX",
                    reinterpret_cast<IMP>(&EncoderMethod<&JPEGRepresentationQRX>));
    // The colon is part of the selector, because this method takes the factor as an argument. That
    // is also why it cannot use EncoderMethod.
    class_addMethod(
        cls, "JPEGRepresentationWithCompressionFactorQRX:", reinterpret_cast<IMP>(&JPEGWithFactorMethod));
    class_addMethod(cls, "PNGRepresentationQRX",
                    reinterpret_cast<IMP>(&EncoderMethod<&PNGRepresentationQRX>));
    class_addMethod(cls, "BMPRepresentationQRX",
                    reinterpret_cast<IMP>(&EncoderMethod<&BMPRepresentationQRX>));
    class_addMethod(cls, "GIFRepresentationQRX",
                    reinterpret_cast<IMP>(&EncoderMethod<&GIFRepresentationQRX>));
  });
}
