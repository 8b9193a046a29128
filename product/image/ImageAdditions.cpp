// The category ImageAdditionsQRX on NSImage.
#include <image/ImageAdditions.h>
#include <image/ImageEXIFData.h>

#include <plugin/NativeInit.h>

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSGraphics.h>
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSImage.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSEnumerator.h>
#include <Foundation/NSException.h>
#include <Foundation/NSNumber.h>

#include <support/Ref.h>

#include <cmath>
#include <mutex>

namespace {

constexpr float kDefaultJPEGFactor = 0.8f;
// The most pixels an image is flattened at for the opaque encodings.
constexpr double kLargestFlattenedPixels = 100'000'000;

}  // namespace

namespace ImageAdditionsQRX {

NSUInteger representationsCount(NSImage* image) {
  return objc_send(objc_send(image, &NSImage::representations), &NSArray::count);
}

namespace {

// Folds the pixel extents of the representations, skipping nil entries.
template <NSInteger (NSImageRep::*Extent)() const, class Fold>
NSInteger FoldExtents(NSImage* image, Fold fold) {
  NSArray* reps = objc_send(image, &NSImage::representations);
  const NSUInteger count = objc_send(reps, &NSArray::count);
  NSInteger value = 0;
  for (NSUInteger i = 0; i < count; ++i)
    if (auto* rep = static_cast<NSImageRep*>(reps->objectAtIndex(i))) value = fold(value, (rep->*Extent)());
  return value;
}

// Negative extents never win.
NSInteger Largest(NSInteger value, NSInteger extent) {
  return extent >= value ? extent : value;
}
// Representations without a pixel size (0: any resolution) take no part.
NSInteger Smallest(NSInteger value, NSInteger extent) {
  if (extent <= 0) return value;
  return value == 0 || extent < value ? extent : value;
}

}  // namespace

NSInteger MaximumWidth(NSImage* image) {
  return FoldExtents<&NSImageRep::pixelsWide>(image, &Largest);
}
NSInteger MaximumHeight(NSImage* image) {
  return FoldExtents<&NSImageRep::pixelsHigh>(image, &Largest);
}
NSInteger MinimumWidth(NSImage* image) {
  return FoldExtents<&NSImageRep::pixelsWide>(image, &Smallest);
}
NSInteger MinimumHeight(NSImage* image) {
  return FoldExtents<&NSImageRep::pixelsHigh>(image, &Smallest);
}

namespace {

// Whether an image of this size can be drawn into: each side finite and
// above zero. Sizes past what the drawing machinery takes are refused by
// lockFocus.
bool UsableSize(NSSize size) {
  return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}

// lockFocus on the image; false (nothing focused) when the image is too
// large to draw into or its bitmap cannot be had.
bool LockFocusRefusing(NSImage* image) {
  try {
    image->lockFocus();
    return true;
  } catch (NSException*) {
    return false;
  }
}

}  // namespace

NSImage* imageByScalingToSizeQRX(NSImage* image, NSSize target, float fraction, bool flip,
                                 bool proportionally) {
  if (!image) return nullptr;
  const NSSize source = image->size();
  if (NSEqualSizes(source, target) && fraction == 1.0f && !flip)
    return objc_autorelease(static_cast<NSImage*>(image->copy()));
  if (proportionally && source.width != source.height) {
    if (source.width > source.height)
      target.height = (target.width / source.width) * source.height;
    else
      target.width = (target.height / source.height) * source.width;
  }
  if (!UsableSize(target)) return nullptr;
  NSImage* scaled =
      objc_autorelease(AllocInit<NSImage>([&](NSImage* fresh) { return fresh->initWithSize(target); }));
  if (!scaled) return nullptr;
  if (flip) scaled->setFlipped(true);
  if (!LockFocusRefusing(scaled)) return nullptr;
  bool drawn = false;
  {
    const support::ScopeExit unlock([scaled] { scaled->unlockFocus(); });
    objc_send(NSGraphicsContext::currentContext(), &NSGraphicsContext::setImageInterpolation,
              NSImageInterpolationHigh);
    drawn = image->drawInRect(NSMakeRect(0, 0, target.width, target.height),
                              NSMakeRect(0, 0, source.width, source.height), NSCompositeCopy, fraction, false,
                              nullptr);
  }
  // Representations that cannot be drawn (pixels that do not decode) give
  // no image rather than an empty one; an image without any draws nothing.
  return drawn || representationsCount(image) == 0 ? scaled : nullptr;
}

NSImage* imageByScalingToSizeQRX(NSImage* image, NSSize target) {
  return imageByScalingToSizeQRX(image, target, 1.0f, false, true);
}

NSImage* imageByScalingToSizeQRX(NSImage* image, NSSize target, float fraction) {
  return imageByScalingToSizeQRX(image, target, fraction, false, true);
}

NSImage* imageByFadingToFraction(NSImage* image, float fraction) {
  return image ? imageByScalingToSizeQRX(image, image->size(), fraction, false, false) : nullptr;
}

namespace {

// The representation with the most pixels; nil when none has a pixel size
// (those draw at any resolution).
NSImageRep* LargestRepresentation(NSArray* reps) {
  NSImageRep* largest = nullptr;
  double area = 0;
  for (NSUInteger i = 0, n = objc_send(reps, &NSArray::count); i < n; ++i) {
    auto* rep = objc_cast<NSImageRep>(reps->objectAtIndex(i));
    if (!rep || rep->pixelsWide() <= 0 || rep->pixelsHigh() <= 0) continue;
    const double a = double(rep->pixelsWide()) * double(rep->pixelsHigh());
    if (a > area) {
      largest = rep;
      area = a;
    }
  }
  return largest;
}

}  // namespace

NSBitmapImageRep* opaqueBitmapImageRepQRX(NSImage* image) {
  if (!image) return nullptr;
  // An image without representations has nothing to flatten.
  NSArray* reps = image->representations();
  if (!reps || reps->count() == 0) return nullptr;
  if (auto* first = objc_cast<NSBitmapImageRep>(reps->objectAtIndex(0)); first && !first->hasAlpha())
    return first;

  // Flattened at the pixels of the largest representation, so that a
  // high-resolution image keeps its detail; the size in points (and so the
  // resolution) stays the image's.
  const NSSize size = image->size();
  if (!UsableSize(size)) return nullptr;
  NSImageRep* largest = LargestRepresentation(reps);
  const double w = largest ? double(largest->pixelsWide()) : std::ceil(double(size.width));
  const double h = largest ? double(largest->pixelsHigh()) : std::ceil(double(size.height));
  if (!(w * h <= double(kLargestFlattenedPixels))) return nullptr;
  // A padded RGB pixel without alpha: what a context draws into and what
  // an opaque encoding takes.
  NSBitmapImageRep* canvas = objc_autorelease(AllocInit<NSBitmapImageRep>([&](NSBitmapImageRep* fresh) {
    return fresh->initWithBitmapDataPlanes(nullptr, NSInteger(w), NSInteger(h), 8, 3, false, false,
                                           NSCalibratedRGBColorSpace, 0, 32);
  }));
  NSGraphicsContext* context =
      canvas ? NSGraphicsContext::graphicsContextWithBitmapImageRep(canvas) : nullptr;
  if (!context) return nullptr;
  bool drawn = false;
  {
    NSGraphicsContext::classSaveGraphicsState();
    // A representation that raises while drawn must not leave the context current.
    const support::ScopeExit restore([] { NSGraphicsContext::classRestoreGraphicsState(); });
    NSGraphicsContext::setCurrentContext(context);
    NSColor::whiteColor()->set();
    const NSRect all = NSMakeRect(0, 0, CGFloat(w), CGFloat(h));
    NSRectFill(all);
    drawn = image->drawInRect(all, NSZeroRect, NSCompositeSourceOver, 1, false, nullptr);
    context->flushGraphics();
  }
  // Pixels that cannot be decoded give no bitmap rather than a white one.
  if (!drawn) return nullptr;
  canvas->setSize(size);
  return canvas;
}

NSData* JPEGRepresentationQRX(NSImage* image) {
  return JPEGRepresentationWithCompressionFactorQRX(image, kDefaultJPEGFactor);
}

NSData* JPEGRepresentationWithCompressionFactorQRX(NSImage* image, float factor) {
  NSBitmapImageRep* bitmap = opaqueBitmapImageRepQRX(image);
  if (!bitmap) return nullptr;
  NSDictionary* properties =
      NSDictionary::dictionaryWithObject(NSNumber::numberWithFloat(factor), NSImageCompressionFactor);
  return bitmap->representationUsingType(NSJPEGFileType, properties);
}

namespace {

// The TIFF of the image's first page only: single-image encoders read
// nothing else, and a TIFF of every page of a long document costs time
// and memory for pages that are thrown away.
NSData* FirstPageTIFF(NSImage* image) {
  NSArray* reps = objc_send(image, &NSImage::representations);
  if (objc_send(reps, &NSArray::count) <= 1) return objc_send(image, &NSImage::TIFFRepresentation);
  NSImage* first = objc_autorelease(
      AllocInit<NSImage>([&](NSImage* fresh) { return fresh->initWithSize(image->size()); }));
  if (!first) return nullptr;
  first->addRepresentation(static_cast<NSImageRep*>(reps->objectAtIndex(0)));
  NSData* tiff = first->TIFFRepresentation();
  return tiff ? tiff : image->TIFFRepresentation();
}

// What `encode` makes of the bitmap read back from the image's first-page
// TIFF, autoreleased. The TIFF and that bitmap are two more copies of the
// image: they go in a pool of their own as soon as the result is made, not
// when the caller's pool does. The bitmap is the TIFF's only holder, so
// that a bitmap which lets its file go once decoded frees the TIFF before
// the encoder's output grows beside it.
template <class Encode>
NSData* EncodeTIFFBitmap(NSImage* image, Encode encode) {
  NSRef<NSData> result;
  {
    AutoreleasePoolScope pool;
    NSRef<NSBitmapImageRep> bitmap;
    {
      AutoreleasePoolScope reading;
      if (NSData* tiff = FirstPageTIFF(image))
        bitmap = NSRef<NSBitmapImageRep>::retain(NSBitmapImageRep::imageRepWithData(tiff));
    }
    if (bitmap) result = NSRef<NSData>::retain(encode(bitmap.get()));
  }
  return objc_autorelease(result.release());
}

}  // namespace

NSData* PNGRepresentationQRX(NSImage* image) {
  return EncodeTIFFBitmap(image, [](NSBitmapImageRep* bitmap) {
    return bitmap->representationUsingType(NSPNGFileType, nullptr);
  });
}

NSData* BMPRepresentationQRX(NSImage* image) {
  NSBitmapImageRep* bitmap = opaqueBitmapImageRepQRX(image);
  if (!bitmap) return nullptr;
  return bitmap->representationUsingType(NSBMPFileType, nullptr);
}

NSData* GIFRepresentationQRX(NSImage* image) {
  return EncodeTIFFBitmap(image, [image](NSBitmapImageRep* bitmap) -> NSData* {
    NSDictionary* properties =
        NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(YES), NSImageDitherTransparency);
    if (!properties) return nullptr;
    const NSSize size = image->size();
    if (!(size.width > 0) || !(size.height > 0)) return nullptr;
    return bitmap->representationUsingType(NSGIFFileType, properties);
  });
}

}  // namespace ImageAdditionsQRX

namespace {

template <class R, R (*Function)(NSImage*)>
R ImageMethod(void* self, SEL) {
  return Function(static_cast<NSImage*>(static_cast<NSObject*>(self)));
}

NSData* JPEGWithFactorMethod(void* self, SEL, float factor) {
  return ImageAdditionsQRX::JPEGRepresentationWithCompressionFactorQRX(
      static_cast<NSImage*>(static_cast<NSObject*>(self)), factor);
}

NSImage* ScaleMethod(void* self, SEL, NSSize target, float fraction, bool flip, bool proportionally) {
  return ImageAdditionsQRX::imageByScalingToSizeQRX(static_cast<NSImage*>(static_cast<NSObject*>(self)),
                                                    target, fraction, flip, proportionally);
}
NSImage* ScaleToSizeMethod(void* self, SEL, NSSize target) {
  return ImageAdditionsQRX::imageByScalingToSizeQRX(static_cast<NSImage*>(static_cast<NSObject*>(self)),
                                                    target);
}
NSImage* ScaleWithFractionMethod(void* self, SEL, NSSize target, float fraction) {
  return ImageAdditionsQRX::imageByScalingToSizeQRX(static_cast<NSImage*>(static_cast<NSObject*>(self)),
                                                    target, fraction);
}
NSImage* FadeMethod(void* self, SEL, float fraction) {
  return ImageAdditionsQRX::imageByFadingToFraction(static_cast<NSImage*>(static_cast<NSObject*>(self)),
                                                    fraction);
}

}  // namespace

void RegisterImageAdditions() {
  static std::once_flag once;
  std::call_once(once, [] {
    using namespace ImageAdditionsQRX;
    Class cls = NSImage::classObject();
    class_addMethod(cls, "opaqueBitmapImageRepQRX",
                    reinterpret_cast<IMP>(&ImageMethod<NSBitmapImageRep*, &opaqueBitmapImageRepQRX>));
    class_addMethod(cls, "JPEGRepresentationQRX",
                    reinterpret_cast<IMP>(&ImageMethod<NSData*, &JPEGRepresentationQRX>));
    class_addMethod(
        cls, "JPEGRepresentationWithCompressionFactorQRX:", reinterpret_cast<IMP>(&JPEGWithFactorMethod));
    class_addMethod(cls, "PNGRepresentationQRX",
                    reinterpret_cast<IMP>(&ImageMethod<NSData*, &PNGRepresentationQRX>));
    class_addMethod(cls, "BMPRepresentationQRX",
                    reinterpret_cast<IMP>(&ImageMethod<NSData*, &BMPRepresentationQRX>));
    class_addMethod(cls, "imageByScalingToSizeQRX:fraction:flipImage:proportionally:",
                    reinterpret_cast<IMP>(&ScaleMethod));
    class_addMethod(cls, "imageByScalingToSizeQRX:", reinterpret_cast<IMP>(&ScaleToSizeMethod));
    class_addMethod(cls,
                    "imageByScalingToSizeQRX:fraction:", reinterpret_cast<IMP>(&ScaleWithFractionMethod));
    class_addMethod(cls, "imageByFadingToFraction:", reinterpret_cast<IMP>(&FadeMethod));
    class_addMethod(cls, "representationsCount",
                    reinterpret_cast<IMP>(&ImageMethod<NSUInteger, &representationsCount>));
    class_addMethod(cls, "MaximumWidth", reinterpret_cast<IMP>(&ImageMethod<NSInteger, &MaximumWidth>));
    class_addMethod(cls, "MaximumHeight", reinterpret_cast<IMP>(&ImageMethod<NSInteger, &MaximumHeight>));
    class_addMethod(cls, "MinimumWidth", reinterpret_cast<IMP>(&ImageMethod<NSInteger, &MinimumWidth>));
    class_addMethod(cls, "MinimumHeight", reinterpret_cast<IMP>(&ImageMethod<NSInteger, &MinimumHeight>));
    class_addMethod(cls, "GIFRepresentationQRX",
                    reinterpret_cast<IMP>(&ImageMethod<NSData*, &GIFRepresentationQRX>));
    class_addMethod(cls, "EXIFData", reinterpret_cast<IMP>(&ImageMethod<NSDictionary*, &EXIFData>));
  });
}
