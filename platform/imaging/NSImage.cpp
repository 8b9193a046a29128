// NSImage: loading (every representation the data holds, the EXIF
// orientation applied), sizing, the name registry, choosing the best
// representation, drawing with Cocoa's semantics, focus and encoding.
#include <AppKit/NSColor.h>
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSImage.h>
#include <Foundation/NSException.h>
#include <Foundation/NSURL.h>
#include <support/Ref.h>

#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>

#include "codecs/Bitmap.h"
#include "imaging/BitmapImpl.h"
#include "imaging/DataLoading.h"
#include "imaging/Drawing.h"
#include "imaging/SystemIcons.h"

// State of one lockFocus/unlockFocus session: the bitmap being drawn into and the context that
// draws there. An image holds one exactly while it is focused, so a null focus_ means it is free
// to lock. Both are strong references, and reverse member order releases the context before the
// bitmap beneath it.
struct NSImage::Focus {
  NSRef<NSBitmapImageRep> rep;
  NSRef<NSGraphicsContext> context;
};

namespace {

// Binds each selector to its C++ method so that message sends reach this class. A selector's
// colons must match the method's parameters in number and order, since calls arrive through an
// untyped function pointer.
void SetUpNSImage(Class cls) {
  using I = NSImage;
  cls->addInstanceMethod("initWithSize:", objc_imp<&I::initWithSize>());
  cls->addInstanceMethod("initWithData:", objc_imp<&I::initWithData>());
  cls->addInstanceMethod("initWithDataIgnoringOrientation:", objc_imp<&I::initWithDataIgnoringOrientation>());
  cls->addInstanceMethod("initWithContentsOfFile:", objc_imp<&I::initWithContentsOfFile>());
  cls->addInstanceMethod("initWithContentsOfURL:", objc_imp<&I::initWithContentsOfURL>());
  cls->addInstanceMethod("initByReferencingFile:", objc_imp<&I::initByReferencingFile>());
  cls->addInstanceMethod("initByReferencingURL:", objc_imp<&I::initByReferencingURL>());
  cls->addInstanceMethod("initWithCGImage:size:", objc_imp<&I::initWithCGImage>());
  cls->addInstanceMethod("size", objc_imp<&I::size>());
  cls->addInstanceMethod("setSize:", objc_imp<&I::setSize>());
  cls->addInstanceMethod("representations", objc_imp<&I::representations>());
  cls->addInstanceMethod("addRepresentation:", objc_imp<&I::addRepresentation>());
  cls->addInstanceMethod("addRepresentations:", objc_imp<&I::addRepresentations>());
  cls->addInstanceMethod("removeRepresentation:", objc_imp<&I::removeRepresentation>());
  cls->addInstanceMethod("isValid", objc_imp<&I::isValid>());
  cls->addInstanceMethod("name", objc_imp<&I::name>());
  cls->addInstanceMethod("setName:", objc_imp<&I::setName>());
  cls->addInstanceMethod("cacheMode", objc_imp<&I::cacheMode>());
  cls->addInstanceMethod("setCacheMode:", objc_imp<&I::setCacheMode>());
  cls->addInstanceMethod("isTemplate", objc_imp<&I::isTemplate>());
  cls->addInstanceMethod("setTemplate:", objc_imp<&I::setTemplate>());
  cls->addInstanceMethod("isFlipped", objc_imp<&I::isFlipped>());
  cls->addInstanceMethod("setFlipped:", objc_imp<&I::setFlipped>());
  cls->addInstanceMethod("cacheDepthMatchesImageDepth", objc_imp<&I::cacheDepthMatchesImageDepth>());
  cls->addInstanceMethod("setCacheDepthMatchesImageDepth:", objc_imp<&I::setCacheDepthMatchesImageDepth>());
  cls->addInstanceMethod("usesEPSOnResolutionMismatch", objc_imp<&I::usesEPSOnResolutionMismatch>());
  cls->addInstanceMethod("setUsesEPSOnResolutionMismatch:", objc_imp<&I::setUsesEPSOnResolutionMismatch>());
  cls->addInstanceMethod("prefersColorMatch", objc_imp<&I::prefersColorMatch>());
  cls->addInstanceMethod("setPrefersColorMatch:", objc_imp<&I::setPrefersColorMatch>());
  cls->addInstanceMethod("matchesOnMultipleResolution", objc_imp<&I::matchesOnMultipleResolution>());
  cls->addInstanceMethod("setMatchesOnMultipleResolution:", objc_imp<&I::setMatchesOnMultipleResolution>());
  cls->addInstanceMethod("scalesWhenResized", objc_imp<&I::scalesWhenResized>());
  cls->addInstanceMethod("setScalesWhenResized:", objc_imp<&I::setScalesWhenResized>());
  cls->addInstanceMethod("isCachedSeparately", objc_imp<&I::isCachedSeparately>());
  cls->addInstanceMethod("setCachedSeparately:", objc_imp<&I::setCachedSeparately>());
  cls->addInstanceMethod("isDataRetained", objc_imp<&I::isDataRetained>());
  cls->addInstanceMethod("setDataRetained:", objc_imp<&I::setDataRetained>());
  cls->addInstanceMethod("accessibilityDescription", objc_imp<&I::accessibilityDescription>());
  cls->addInstanceMethod("setAccessibilityDescription:", objc_imp<&I::setAccessibilityDescription>());
  cls->addInstanceMethod("backgroundColor", objc_imp<&I::backgroundColor>());
  cls->addInstanceMethod("setBackgroundColor:", objc_imp<&I::setBackgroundColor>());
  cls->addInstanceMethod("cancelIncrementalLoad", objc_imp<&I::cancelIncrementalLoad>());
  cls->addInstanceMethod("recache", objc_imp<&I::recache>());
  cls->addInstanceMethod("bestRepresentationForRect:context:hints:",
                         objc_imp<&I::bestRepresentationForRect>());
  cls->addInstanceMethod("bestRepresentationForDevice:", objc_imp<&I::bestRepresentationForDevice>());
  cls->addInstanceMethod("drawAtPoint:fromRect:operation:fraction:", objc_imp<&I::drawAtPoint>());
  // drawInRect is overloaded, so its address is ambiguous by itself; the cast picks the overload
  // whose parameters fit this selector. The compositeToPoint and dissolveToPoint entries need the
  // same treatment.
  cls->addInstanceMethod(
      "drawInRect:fromRect:operation:fraction:",
      objc_imp<static_cast<void (I::*)(NSRect, NSRect, NSCompositingOperation, CGFloat)>(&I::drawInRect)>());
  cls->addInstanceMethod(
      "drawInRect:fromRect:operation:fraction:respectFlipped:hints:",
      objc_imp<static_cast<bool (I::*)(NSRect, NSRect, NSCompositingOperation, CGFloat, bool, NSDictionary*)>(
          &I::drawInRect)>());
  cls->addInstanceMethod("drawInRect:", objc_imp<static_cast<void (I::*)(NSRect)>(&I::drawInRect)>());
  cls->addInstanceMethod(
      "compositeToPoint:operation:",
      objc_imp<static_cast<void (I::*)(NSPoint, NSCompositingOperation)>(&I::compositeToPoint)>());
  cls->addInstanceMethod(
      "compositeToPoint:operation:fraction:",
      objc_imp<static_cast<void (I::*)(NSPoint, NSCompositingOperation, CGFloat)>(&I::compositeToPoint)>());
  cls->addInstanceMethod(
      "compositeToPoint:fromRect:operation:",
      objc_imp<static_cast<void (I::*)(NSPoint, NSRect, NSCompositingOperation)>(&I::compositeToPoint)>());
  cls->addInstanceMethod("compositeToPoint:fromRect:operation:fraction:",
                         objc_imp<static_cast<void (I::*)(NSPoint, NSRect, NSCompositingOperation, CGFloat)>(
                             &I::compositeToPoint)>());
  cls->addInstanceMethod("dissolveToPoint:fraction:",
                         objc_imp<static_cast<void (I::*)(NSPoint, CGFloat)>(&I::dissolveToPoint)>());
  cls->addInstanceMethod("dissolveToPoint:fromRect:fraction:",
                         objc_imp<static_cast<void (I::*)(NSPoint, NSRect, CGFloat)>(&I::dissolveToPoint)>());
  cls->addInstanceMethod("lockFocus", objc_imp<&I::lockFocus>());
  cls->addInstanceMethod("lockFocusFlipped:", objc_imp<&I::lockFocusFlipped>());
  cls->addInstanceMethod("unlockFocus", objc_imp<&I::unlockFocus>());
  cls->addInstanceMethod("CGImageForProposedRect:context:hints:", objc_imp<&I::CGImageForProposedRect>());
  cls->addInstanceMethod("TIFFRepresentation", objc_imp<&I::TIFFRepresentation>());
  cls->addInstanceMethod("TIFFRepresentationUsingCompression:factor:",
                         objc_imp<&I::TIFFRepresentationUsingCompression>());
  // Class methods have no image to act on, so a captureless lambda takes the receiver and
  // selector, ignores both and calls the static method. The unary plus turns the lambda into a
  // plain function pointer, which reinterpret_cast to IMP requires.
  cls->addClassMethod("imageNamed:", reinterpret_cast<IMP>(+[](void*, SEL, NSString* name) {
                        return NSImage::imageNamed(name);
                      }));
  cls->addInstanceMethod("initWithPasteboard:", objc_imp<&I::initWithPasteboard>());
  cls->addInstanceMethod("initWithIconRef:", objc_imp<&I::initWithIconRef>());
  cls->addClassMethod("canInitWithPasteboard:", reinterpret_cast<IMP>(+[](void*, SEL, NSPasteboard* pb) {
                        return NSImage::canInitWithPasteboard(pb);
                      }));
  cls->addClassMethod("imagePasteboardTypes",
                      reinterpret_cast<IMP>(+[](void*, SEL) { return NSImage::imagePasteboardTypes(); }));
  cls->addClassMethod("imageUnfilteredPasteboardTypes", reinterpret_cast<IMP>(+[](void*, SEL) {
                        return NSImage::imageUnfilteredPasteboardTypes();
                      }));
  cls->addClassMethod("imageTypes", reinterpret_cast<IMP>(+[](void*, SEL) { return NSImage::imageTypes(); }));
  cls->addClassMethod("imageUnfilteredTypes",
                      reinterpret_cast<IMP>(+[](void*, SEL) { return NSImage::imageUnfilteredTypes(); }));
  cls->addClassMethod("imageFileTypes",
                      reinterpret_cast<IMP>(+[](void*, SEL) { return NSImage::imageFileTypes(); }));
  cls->addClassMethod("imageUnfilteredFileTypes",
                      reinterpret_cast<IMP>(+[](void*, SEL) { return NSImage::imageUnfilteredFileTypes(); }));
}

// The names images were given. No references: an image leaves the
// registry in its destructor.
struct NameRegistry {
  // Held around each lookup, insertion and erasure in images. It is not recursive: code running
  // under it must not reach imageNamed or setName, nor destroy a named image, or the thread locks
  // against itself.
  std::mutex mutex;
  std::unordered_map<std::string, NSImage*> images;
};
// Allocated once and never deleted, so an image destroyed late in process exit still finds a live
// registry and mutex in its destructor.
NameRegistry& names() {
  static NameRegistry* r = new NameRegistry;
  return *r;
}
// Registry key for a name: its UTF-8 bytes, so lookups go by content and not by string object. The
// null check matters because building a std::string from a null pointer is undefined.
std::string keyOf(NSString* name) {
  const char* utf8 = name->UTF8String();
  return utf8 ? utf8 : "";
}

// NSZeroRect as a source rectangle stands for the whole image. Only the exact zero rectangle
// counts: one at (5, 5) with no width or height is not whole, and drawInRect then turns it down as
// empty.
bool isWholeImage(NSRect from) {
  return NSEqualRects(from, NSZeroRect);
}

}  // namespace

OBJC_CLASS_IMPL_SETUP(NSImage, SetUpNSImage)

NSImage::NSImage() : reps_(NSRef<NSMutableArray>::adopt(NSMutableArray::alloc()->initWithCapacity(1))) {}

// Takes the image out of the registry, which holds plain pointers and would otherwise keep one to
// a dead object. The entry is erased only if it still points at this image.
NSImage::~NSImage() {
  if (name_) {
    NameRegistry& r = names();
    std::lock_guard lock(r.mutex);
    auto it = r.images.find(keyOf(name_.get()));
    if (it != r.images.end() && it->second == this) r.images.erase(it);
  }
}

NSImage* NSImage::init() {
  return this;
}

// A size of (0, 0) leaves the size open, so size() follows the first representation added later.
// One nonzero dimension is enough to make it explicit: (0, 10) is stored as given.
NSImage* NSImage::initWithSize(NSSize size) {
  if (size.width != 0 || size.height != 0) {
    size_ = size;
    hasExplicitSize_ = true;
  }
  return this;
}

// Shared by the two data initializers. Adds the representations in the order they were decoded,
// which matters because size() reads the first one while no explicit size is set. Returns false,
// with nothing added, when no array comes back.
bool NSImage::initFromData(NSData* data, bool applyOrientation) {
  NSArray* reps = NSImageRep::imageRepsWithData(data);
  if (!reps) return false;
  for (NSUInteger i = 0; i < reps->count(); ++i) {
    auto* rep = static_cast<NSImageRep*>(reps->objectAtIndex(i));
    // Only bitmaps are reoriented, each by the value it reports for itself; other kinds of
    // representation are added as they are. This happens before the bitmap joins reps_, so the
    // image never exposes it unturned.
    if (auto* bitmap = objc_cast<NSBitmapImageRep>(rep); bitmap && applyOrientation)
      bitmap->applyOrientationQRX(bitmap->dataOrientationQRX());
    reps_->addObject(rep);
  }
  return true;
}

// On failure the initializer gives up the reference made by alloc and returns null, so a caller
// must go on with the returned pointer and not the one it called this on.
NSImage* NSImage::initWithData(NSData* data) {
  if (initFromData(data, true)) return this;
  release();
  return nullptr;
}

NSImage* NSImage::initWithDataIgnoringOrientation(NSData* data) {
  if (initFromData(data, false)) return this;
  release();
  return nullptr;
}

// Goes through initWithData, so files get the orientation step and the same
// release-and-return-null on failure.
NSImage* NSImage::initWithContentsOfFile(NSString* path) {
  return initWithData(path ? imaging::dataWithContentsOfImageFile(path) : nullptr);
}

NSImage* NSImage::initWithContentsOfURL(NSURL* url) {
  return initWithData(imaging::dataWithContentsOfURL(url));
}

// Loads at once instead of waiting for first use, so a file that yields no representations gives
// null here and not an image that turns out empty later. initByReferencingURL does the same.
NSImage* NSImage::initByReferencingFile(NSString* path) {
  return initWithContentsOfFile(path);
}

NSImage* NSImage::initByReferencingURL(NSURL* url) {
  return initWithContentsOfURL(url);
}

// Wraps one CGImage in a bitmap representation. A size of (0, 0) means the bitmap's own size;
// otherwise the given size is set on the representation too, so image and representation agree in
// points while the pixel count stays that of the CGImage.
NSImage* NSImage::initWithCGImage(CGImageRef image, NSSize size) {
  NSRef<NSBitmapImageRep> rep =
      NSRef<NSBitmapImageRep>::adopt(NSBitmapImageRep::alloc()->initWithCGImage(image));
  if (!rep) {
    release();
    return nullptr;
  }
  if (size.width == 0 && size.height == 0) size = rep->size();
  rep->setSize(size);
  reps_->addObject(rep.get());
  size_ = size;
  hasExplicitSize_ = true;
  return this;
}

// Names given through setName come first, so an image registered under a standard name hides the
// standard one.
NSImage* NSImage::imageNamed(NSString* name) {
  if (!name) return nullptr;
  {
    // The inner block drops the lock before the standard image lookup, which would deadlock if it
    // ever registered a name while the lock was held.
    NameRegistry& r = names();
    std::lock_guard lock(r.mutex);
    auto it = r.images.find(keyOf(name));
    if (it != r.images.end()) return it->second;
  }
  return imaging::standardImageNamed(name);
}

// An explicit size wins, even over the representations' own sizes. Without one the size is that of
// the first representation, so adding or removing representations can change it; with none it is
// zero.
NSSize NSImage::size() const {
  if (hasExplicitSize_) return size_;
  if (reps_->count() == 0) return NSZeroSize;
  return static_cast<NSImageRep*>(reps_->objectAtIndex(0))->size();
}

// Changes only the size in points; pixels and representations stay as they are, and drawing scales
// to fit. Unlike initWithSize, a zero size counts as explicit here, and drawInRect then draws
// nothing.
void NSImage::setSize(NSSize size) {
  size_ = size;
  hasExplicitSize_ = true;
}

// Returns a snapshot, so a caller can add or remove representations while walking it without
// disturbing the loop.
NSArray* NSImage::representations() const {
  return NSArray::arrayWithArray(reps_.get());
}

// Duplicates are judged by identity, not equality: the same object is added once, while two equal
// but separate representations are both kept.
void NSImage::addRepresentation(NSImageRep* rep) {
  if (!rep || reps_->indexOfObjectIdenticalTo(rep) != NSNotFound) return;
  reps_->addObject(rep);
}

void NSImage::addRepresentations(NSArray* reps) {
  // Messaging a null array gives a count of 0, so the loop does not run. An element that is no
  // NSImageRep casts to null, which addRepresentation ignores.
  for (NSUInteger i = 0, n = objc_send(reps, &NSArray::count); i < n; ++i)
    addRepresentation(objc_cast<NSImageRep>(reps->objectAtIndex(i)));
}

void NSImage::removeRepresentation(NSImageRep* rep) {
  if (rep) reps_->removeObjectIdenticalTo(rep);
}

// One drawable representation is enough. Bitmaps are judged by pixels; other kinds may have no
// pixel count, so a positive size in points serves for them.
bool NSImage::isValid() const {
  for (NSUInteger i = 0; i < reps_->count(); ++i) {
    auto* rep = static_cast<NSImageRep*>(reps_->objectAtIndex(i));
    const NSSize s = rep->size();
    const bool drawable = objc_cast<NSBitmapImageRep>(rep) ? rep->pixelsWide() > 0 && rep->pixelsHigh() > 0
                                                           : s.width > 0 && s.height > 0;
    if (drawable) return true;
  }
  return false;
}

// Renames the image, or removes its name when given null. Returns false if another image holds the
// name; that check comes before any change, so a refused image keeps its old name. Setting the
// name it already has succeeds: the entry is erased and put back.
bool NSImage::setName(NSString* name) {
  NameRegistry& r = names();
  std::lock_guard lock(r.mutex);
  if (name) {
    auto it = r.images.find(keyOf(name));
    if (it != r.images.end() && it->second != this) return false;
  }
  if (name_) {
    auto it = r.images.find(keyOf(name_.get()));
    if (it != r.images.end() && it->second == this) r.images.erase(it);
  }
  // The image keeps a copy, because its registry entry is later found again through name_; a
  // mutable string changed by the caller would otherwise leave an entry that can no longer be
  // matched.
  name_ = NSRef<NSString>::adopt(static_cast<NSString*>(objc_send(name, &NSObject::copy)));
  if (name_) r.images[keyOf(name_.get())] = this;
  return true;
}

void NSImage::setAccessibilityDescription(NSString* text) {
  accessibilityDescription_ =
      NSRef<NSString>::adopt(static_cast<NSString*>(objc_send(text, &NSObject::copy)));
}

// Null in the field means no colour was set and reads as clear, so setting null restores the
// default.
NSColor* NSImage::backgroundColor() const {
  return backgroundColor_ ? backgroundColor_.get() : NSColor::clearColor();
}

void NSImage::setBackgroundColor(NSColor* color) {
  backgroundColor_ = NSRef<NSColor>::retain(color);
}

void NSImage::recache() {
  // Drawing caches are the representations' own and follow their pixels.
}

// Picks the smallest representation with at least the wanted device pixels in both directions,
// then the first device-independent one, then the largest. With squares of 16, 32 and 64 pixels, a
// want of 20 gives 32; a want of 100 gives 64, unless a device-independent one is present.
NSImageRep* NSImage::bestRepresentationForRect(NSRect rect, NSGraphicsContext* context, NSDictionary*) const {
  const NSUInteger count = reps_->count();
  if (count == 0) return nullptr;
  // A lone representation is the answer whatever its size, so the pixel arithmetic below is
  // skipped.
  if (count == 1) return static_cast<NSImageRep*>(reps_->objectAtIndex(0));
  if (!context) context = NSGraphicsContext::currentContext();
  // An empty rectangle asks for the image's natural size. Only the extent of the rectangle matters
  // here, not its origin.
  NSSize want = NSIsEmptyRect(rect) ? size() : rect.size;
  size_t w = 0, h = 0;
  imaging::devicePixels(context ? context->graphicsPort() : nullptr, want, w, h);
  NSImageRep *enough = nullptr, *largest = nullptr, *independent = nullptr;
  for (NSUInteger i = 0; i < count; ++i) {
    auto* rep = static_cast<NSImageRep*>(reps_->objectAtIndex(i));
    const NSInteger pw = rep->pixelsWide(), ph = rep->pixelsHigh();
    // These have no fixed pixel count, so comparing areas would mean nothing; the first one found
    // is kept aside.
    if (pw == NSImageRepMatchesDevice || ph == NSImageRepMatchesDevice) {
      if (!independent) independent = rep;
      continue;
    }
    // Areas are computed in double so that large pixel counts cannot overflow an integer. The
    // comparisons below are strict, so on a tie the earlier representation stays.
    const auto area = [](NSImageRep* r) { return double(r->pixelsWide()) * double(r->pixelsHigh()); };
    if (pw >= NSInteger(w) && ph >= NSInteger(h) && (!enough || area(rep) < area(enough))) enough = rep;
    if (!largest || area(rep) > area(largest)) largest = rep;
  }
  if (enough) return enough;
  if (independent) return independent;
  return largest;
}

// The zero rectangle and null context make this a choice for the image's own size in the current
// context.
NSImageRep* NSImage::bestRepresentationForDevice(NSDictionary* description) const {
  return bestRepresentationForRect(NSZeroRect, nullptr, description);
}

// Drawing.

bool NSImage::drawInRect(NSRect rect, NSRect from, NSCompositingOperation op, CGFloat fraction,
                         bool respectFlipped, NSDictionary* hints) {
  // The routine the other drawing methods end in. Returns false when nothing can be drawn: no
  // current context, an empty target or source, no representation, or a size that is not positive.
  // Written as a negation, the size test also catches NaN, and it keeps the divisions below from
  // dividing by zero.
  const NSSize own = size();
  if (!NSGraphicsContext::currentContext() || !(own.width > 0 && own.height > 0) || NSIsEmptyRect(rect))
    return false;
  if (isWholeImage(from)) from = NSMakeRect(0, 0, own.width, own.height);
  if (NSIsEmptyRect(from)) return false;
  NSImageRep* rep = bestRepresentationForRect(rect, nullptr, hints);
  if (!rep) return false;
  // The image's points map onto the representation's, whatever its size.
  const NSSize rs = rep->size();
  // For an image of 100 by 50 points over a representation of 200 by 100, both factors are 2, so
  // the source (10, 10, 20, 20) becomes (20, 20, 40, 40) in the representation's points.
  const CGFloat kx = rs.width / own.width, ky = rs.height / own.height;
  const NSRect repFrom =
      NSMakeRect(from.origin.x * kx, from.origin.y * ky, from.size.width * kx, from.size.height * ky);
  return rep->drawInRect(rect, repFrom, op, fraction, respectFlipped, hints);
}

void NSImage::drawInRect(NSRect rect, NSRect from, NSCompositingOperation op, CGFloat fraction) {
  drawInRect(rect, from, op, fraction, false, nullptr);
}

// The short form draws the whole image, source-over at full opacity, and respects a flipped
// context; the four-argument form passes false for that.
void NSImage::drawInRect(NSRect rect) {
  drawInRect(rect, NSZeroRect, NSCompositeSourceOver, 1, true, nullptr);
}

void NSImage::drawAtPoint(NSPoint point, NSRect from, NSCompositingOperation op, CGFloat fraction) {
  const NSSize own = size();
  // Resolved here, before drawInRect would do it, because the target takes its width and height
  // from the source: one point of image to one point of user space.
  if (isWholeImage(from)) from = NSMakeRect(0, 0, own.width, own.height);
  drawInRect(NSMakeRect(point.x, point.y, from.size.width, from.size.height), from, op, fraction, false,
             nullptr);
}

// Draws at a point given in user space, but at a size and orientation the current transform does
// not affect. The shorter composite forms and both dissolve forms come here; dissolving is
// source-over with a fraction.
void NSImage::compositeToPoint(NSPoint point, NSRect from, NSCompositingOperation op, CGFloat fraction) {
  CGContextRef port = imaging::currentPort();
  if (!port) return;
  const NSSize own = size();
  if (isWholeImage(from)) from = NSMakeRect(0, 0, own.width, own.height);
  // The point's place on the device; there the image is drawn one point to
  // a device pixel, upright, whatever the current transform.
  const CGAffineTransform m = CGContextGetCTM(port);
  // A transform with a zero or non-finite determinant has no usable inverse, so nothing is drawn.
  const CGFloat det = m.a * m.d - m.b * m.c;
  if (det == 0 || !std::isfinite(det)) return;
  // The point must be mapped before the transform is undone. With scale 2 and translation (10,
  // 20), the point (5, 5) lands at (20, 30).
  const CGFloat dx = m.a * point.x + m.c * point.y + m.tx, dy = m.b * point.x + m.d * point.y + m.ty;
  CGContextSaveGState(port);
  // Restores the caller's transform on every way out, including an exception thrown while drawing.
  support::ScopeExit restore([port] { CGContextRestoreGState(port); });
  // Concatenates the inverse, leaving the identity. For scale 2 and translation (10, 20) the
  // determinant is 4 and the inverse is scale 0.5 with translation (-5, -10). A 16 by 16 source
  // then covers 16 by 16 device units at the mapped point.
  CGContextConcatCTM(port,
                     CGAffineTransformMake(m.d / det, -m.b / det, -m.c / det, m.a / det,
                                           (m.c * m.ty - m.d * m.tx) / det, (m.b * m.tx - m.a * m.ty) / det));
  drawInRect(NSMakeRect(dx, dy, from.size.width, from.size.height), from, op, fraction, false, nullptr);
}

void NSImage::compositeToPoint(NSPoint point, NSCompositingOperation op) {
  compositeToPoint(point, NSZeroRect, op, 1);
}
void NSImage::compositeToPoint(NSPoint point, NSCompositingOperation op, CGFloat fraction) {
  compositeToPoint(point, NSZeroRect, op, fraction);
}
void NSImage::compositeToPoint(NSPoint point, NSRect from, NSCompositingOperation op) {
  compositeToPoint(point, from, op, 1);
}
void NSImage::dissolveToPoint(NSPoint point, CGFloat fraction) {
  compositeToPoint(point, NSZeroRect, NSCompositeSourceOver, fraction);
}
void NSImage::dissolveToPoint(NSPoint point, NSRect from, CGFloat fraction) {
  compositeToPoint(point, from, NSCompositeSourceOver, fraction);
}

// Focus.

void NSImage::lockFocus() {
  lockFocusFlipped(flipped_);
}

// Starts drawing into a fresh bitmap that already shows the image's present content. The old
// representations stay in reps_ until unlockFocus replaces them, so calls must come in pairs. The
// checks and the steps that can raise come before focus_ and the graphics state are touched, so a
// failed lock leaves the image unfocused.
void NSImage::lockFocusFlipped(bool flipped) {
  if (focus_)
    NSException::raise(NSInternalInconsistencyException,
                       "-[NSImage lockFocus]: the image is already focused");
  const NSSize own = size();
  // Rounded up so that a fractional size keeps its last partial pixel: 10.2 points get 11 pixels.
  const double w = std::ceil(double(own.width)), h = std::ceil(double(own.height));
  // Negated so that a NaN size, which fails each comparison, is rejected as well. The bound of 1e9
  // below also keeps the byte count within 64 bits: 1e9 * 1e9 * 4 is 4e18.
  if (!(w >= 1 && h >= 1))
    NSException::raise(NSInvalidArgumentException,
                       "-[NSImage lockFocus]: Cannot lock focus on image %@, because it is size zero", this);
  // In range before the conversion: a size of 1e30 or infinity is no count.
  if (!(w <= 1e9 && h <= 1e9) || !codecs::withinLimit(uint64_t(w), uint64_t(h)) ||
      !support::fitsDecodedBytes(uint64_t(w) * uint64_t(h) * 4))
    NSException::raise(NSInvalidArgumentException, "-[NSImage lockFocus]: image %@ is too large to draw into",
                       this);
  NSRef<NSBitmapImageRep> rep = imaging::renderingBitmap(size_t(w), size_t(h));
  if (!rep) NSException::raise(NSMallocException, "-[NSImage lockFocus]: no memory for a %gx%g bitmap", w, h);
  // The bitmap keeps the unrounded size in points, so the image does not grow by the rounding when
  // this becomes its representation.
  rep->setSize(own);
  // Carries the existing picture over, so drawing under focus adds to it. This must happen before
  // the reps are replaced, as drawInRect chooses its source from them.
  if (reps_->count())
    imaging::withBitmapContext(rep.get(), false, [&](CGContextRef) {
      return drawInRect(NSMakeRect(0, 0, own.width, own.height), NSZeroRect, NSCompositeCopy, 1, false,
                        nullptr);
    });
  NSGraphicsContext* context = imaging::bitmapContext(rep.get(), flipped);
  if (!context) NSException::raise(NSInternalInconsistencyException, "-[NSImage lockFocus]: no context");
  focus_ = std::make_unique<Focus>(Focus{rep, NSRef<NSGraphicsContext>::retain(context)});
  // Saved before the switch, so that the restore in unlockFocus brings back the context that was
  // current before the lock.
  NSGraphicsContext::classSaveGraphicsState();
  NSGraphicsContext::setCurrentContext(context);
  // Puts the origin at the top with y growing downwards: with a height of 40, y = 0 maps to 40 and
  // y = 40 to 0.
  if (flipped) {
    CGContextTranslateCTM(context->graphicsPort(), 0, CGFloat(h));
    CGContextScaleCTM(context->graphicsPort(), 1, -1);
  }
}

// Ends the session: the drawn bitmap becomes the image's only representation, and the previous
// graphics state returns.
void NSImage::unlockFocus() {
  if (!focus_)
    NSException::raise(NSInternalInconsistencyException, "-[NSImage unlockFocus]: the image is not focused");
  // Moving the session out clears focus_ at once, so the image can be locked again, while the
  // local pointer keeps bitmap and context alive to the end of the method.
  std::unique_ptr<Focus> focus = std::move(focus_);
  // Pending drawing has to reach the bitmap before its context is given up and the bitmap is
  // published.
  focus->context->flushGraphics();
  imaging::noteDrawnColour(focus->rep->impl(), focus->context->graphicsPort());
  NSGraphicsContext::classRestoreGraphicsState();
  reps_->removeAllObjects();
  reps_->addObject(focus->rep.get());
  // A size that came from the first representation is fixed now, since that representation has
  // just been removed.
  if (!hasExplicitSize_) {
    size_ = focus->rep->size();
    hasExplicitSize_ = true;
  }
}

// Rendering and encoding.

namespace {

// A bitmap of a representation: itself when it is one, else a rendering
// at its pixel size (or its size in points when it has no pixels).
NSBitmapImageRep* bitmapOf(NSImageRep* rep) {
  // Returned as it is, not copied, so the caller shares the representation's pixels. A rendering
  // made below is autoreleased instead; either way the caller owns no reference.
  if (auto* bitmap = objc_cast<NSBitmapImageRep>(rep)) return bitmap;
  const NSSize s = rep->size();
  const NSInteger pw = rep->pixelsWide(), ph = rep->pixelsHigh();
  const NSSize pixels = pw > 0 && ph > 0 ? NSMakeSize(CGFloat(pw), CGFloat(ph)) : s;
  if (!(pixels.width > 0 && pixels.height > 0)) return nullptr;
  size_t w = 0, h = 0;
  imaging::devicePixels(nullptr, pixels, w, h);
  // The rendering and whatever drawing the representation makes (a
  // document's own pixels, a decode) count as one decode.
  const support::DecodeScope scope;
  // Four bytes a pixel are reserved before the bitmap is allocated, so a refusal costs no memory.
  // Casting w first makes the whole product 64-bit; 100 by 100 pixels ask for 40,000 bytes.
  if (!support::reserveDecodedBytes(uint64_t(w) * h * 4)) return nullptr;
  NSRef<NSBitmapImageRep> rendering = imaging::renderingBitmap(w, h);
  if (!rendering) return nullptr;
  const bool drawn = imaging::withBitmapContext(rendering.get(), false, [&](CGContextRef) {
    // Over a cleared rendering, source-over gives what copy does, and lets
    // the representation draw straight into it.
    return rep->drawInRect(NSMakeRect(0, 0, CGFloat(w), CGFloat(h)), NSZeroRect, NSCompositeSourceOver, 1,
                           false, nullptr);
  });
  if (!drawn) return nullptr;
  // The rendering has the pixel dimensions but takes the representation's size in points, so its
  // resolution carries over to the encoded page.
  rendering->setSize(s);
  return rendering.release()->autorelease();
}

}  // namespace

CGImageRef NSImage::CGImageForProposedRect(NSRect* proposedRect, NSGraphicsContext* context,
                                           NSDictionary* hints) {
  // Only the size of the proposed rectangle is used, and it is not written back. A null or empty
  // one means the image's own size.
  const NSSize want = proposedRect && !NSIsEmptyRect(*proposedRect) ? proposedRect->size : size();
  if (!(want.width > 0 && want.height > 0)) return nullptr;
  size_t w = 0, h = 0;
  imaging::devicePixels(context ? context->graphicsPort() : nullptr, want, w, h);
  NSImageRep* best = bestRepresentationForRect(NSMakeRect(0, 0, want.width, want.height), context, hints);
  // When the best representation is a bitmap of exactly the wanted pixels, its own CGImage is
  // returned with no rendering. Any other size, even a larger one, is drawn to fit.
  if (auto* bitmap = objc_cast<NSBitmapImageRep>(best);
      bitmap && bitmap->pixelsWide() == NSInteger(w) && bitmap->pixelsHigh() == NSInteger(h))
    return objc_autorelease(objc_retain(bitmap->CGImage()));
  NSRef<NSBitmapImageRep> rendering = imaging::renderingBitmap(w, h);
  if (!rendering) return nullptr;
  const bool drawn = imaging::withBitmapContext(rendering.get(), false, [&](CGContextRef) {
    return drawInRect(NSMakeRect(0, 0, CGFloat(w), CGFloat(h)), NSZeroRect, NSCompositeCopy, 1, false, hints);
  });
  if (!drawn) return nullptr;
  // The retain and autorelease let the CGImage outlive rendering, which drops its reference when
  // this method returns.
  return objc_autorelease(objc_retain(rendering->CGImage()));
}

// Writes one TIFF page for each representation, in order, rendering those that are not bitmaps.
// Those bitmapOf cannot turn into a bitmap are left out, and with no page at all the result is
// null.
NSData* NSImage::TIFFRepresentationUsingCompression(NSTIFFCompression compression, float factor) {
  NSMutableArray* pages = NSMutableArray::array();
  for (NSUInteger i = 0; i < reps_->count(); ++i)
    if (NSBitmapImageRep* bitmap = bitmapOf(static_cast<NSImageRep*>(reps_->objectAtIndex(i))))
      pages->addObject(bitmap);
  if (!pages->count()) return nullptr;
  return NSBitmapImageRep::TIFFRepresentationOfImageRepsInArray(pages, compression, factor);
}

NSData* NSImage::TIFFRepresentation() {
  NSMutableArray* pages = NSMutableArray::array();
  for (NSUInteger i = 0; i < reps_->count(); ++i)
    if (NSBitmapImageRep* bitmap = bitmapOf(static_cast<NSImageRep*>(reps_->objectAtIndex(i))))
      pages->addObject(bitmap);
  if (!pages->count()) return nullptr;
  return NSBitmapImageRep::TIFFRepresentationOfImageRepsInArray(pages);
}

NSArray* NSImage::imageTypes() {
  return NSImageRep::imageTypes();
}
NSArray* NSImage::imageUnfilteredTypes() {
  return NSImageRep::imageUnfilteredTypes();
}
NSArray* NSImage::imageFileTypes() {
  return NSImageRep::imageFileTypes();
}
NSArray* NSImage::imageUnfilteredFileTypes() {
  return NSImageRep::imageUnfilteredFileTypes();
}
bool NSImage::canInitWithData(NSData* data) {
  return NSImageRep::canInitWithData(data);
}

// Each representation is copied, not shared, so the two images hold separate objects. The name
// stays with the original, since the registry maps a name to one image, and a focus session in
// progress is not carried over.
NSObject* NSImage::copyWithZone(void*) const {
  NSImage* copy = NSImage::alloc()->init();
  copy->hasExplicitSize_ = hasExplicitSize_;
  copy->size_ = size_;
  for (NSUInteger i = 0; i < reps_->count(); ++i) {
    // copy() hands over a reference, which adopt takes and drops at the end of the pass, leaving
    // the new array as the owner.
    NSRef<NSObject> rep = NSRef<NSObject>::adopt(reps_->objectAtIndex(i)->copy());
    copy->reps_->addObject(rep.get());
  }
  copy->accessibilityDescription_ = accessibilityDescription_;
  copy->backgroundColor_ = backgroundColor_;
  copy->cacheMode_ = cacheMode_;
  copy->template_ = template_;
  copy->flipped_ = flipped_;
  copy->cacheDepthMatches_ = cacheDepthMatches_;
  copy->usesEPS_ = usesEPS_;
  copy->prefersColorMatch_ = prefersColorMatch_;
  copy->matchesOnMultipleResolution_ = matchesOnMultipleResolution_;
  copy->scalesWhenResized_ = scalesWhenResized_;
  copy->cachedSeparately_ = cachedSeparately_;
  copy->dataRetained_ = dataRetained_;
  return copy;
}

NSString* NSImage::description() const {
  const NSSize s = size();
  return NSString::stringWithFormat("<NSImage %p Size={%g, %g} Reps=%@>", static_cast<const void*>(this),
                                    double(s.width), double(s.height), reps_.get());
}
