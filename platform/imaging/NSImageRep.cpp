// NSImageRep: geometry, drawing through draw(), and the registry of
// representation classes that chooses a class by the data's content.
#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSEPSImageRep.h>
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSImageRep.h>
#include <AppKit/NSPDFImageRep.h>
#include <AppKit/NSPICTImageRep.h>
#include <Foundation/NSURL.h>
#include <support/Ref.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "imaging/DataLoading.h"
#include "imaging/Drawing.h"

namespace {

// Makes the accessors and drawing methods available by selector. The class methods of the registry
// are not bound here; they are reached as static C++ functions.
void SetUpNSImageRep(Class cls) {
  using R = NSImageRep;
  cls->addInstanceMethod("size", objc_imp<&R::size>());
  cls->addInstanceMethod("setSize:", objc_imp<&R::setSize>());
  cls->addInstanceMethod("pixelsWide", objc_imp<&R::pixelsWide>());
  cls->addInstanceMethod("setPixelsWide:", objc_imp<&R::setPixelsWide>());
  cls->addInstanceMethod("pixelsHigh", objc_imp<&R::pixelsHigh>());
  cls->addInstanceMethod("setPixelsHigh:", objc_imp<&R::setPixelsHigh>());
  cls->addInstanceMethod("bitsPerSample", objc_imp<&R::bitsPerSample>());
  cls->addInstanceMethod("setBitsPerSample:", objc_imp<&R::setBitsPerSample>());
  cls->addInstanceMethod("colorSpaceName", objc_imp<&R::colorSpaceName>());
  cls->addInstanceMethod("setColorSpaceName:", objc_imp<&R::setColorSpaceName>());
  cls->addInstanceMethod("hasAlpha", objc_imp<&R::hasAlpha>());
  cls->addInstanceMethod("setAlpha:", objc_imp<&R::setAlpha>());
  cls->addInstanceMethod("isOpaque", objc_imp<&R::isOpaque>());
  cls->addInstanceMethod("setOpaque:", objc_imp<&R::setOpaque>());
  cls->addInstanceMethod("draw", objc_imp<&R::draw>());
  cls->addInstanceMethod("drawAtPoint:", objc_imp<&R::drawAtPoint>());
  cls->addInstanceMethod("drawInRect:", objc_imp<static_cast<bool (R::*)(NSRect)>(&R::drawInRect)>());
  cls->addInstanceMethod(
      "drawInRect:fromRect:operation:fraction:respectFlipped:hints:",
      objc_imp<static_cast<bool (R::*)(NSRect, NSRect, NSCompositingOperation, CGFloat, bool, NSDictionary*)>(
          &R::drawInRect)>());
}

// The representation classes, in the order they are asked.
struct Registry {
  // Guards classes. It is held only while the list is read or changed, not while a class is being
  // asked something.
  std::mutex mutex;
  std::vector<Class> classes;
};
Registry& registry() {
  // Built on first use, by a lambda that runs once even when threads race. The built-in classes go
  // in before any registration can, so they are asked ahead of classes added later.
  static Registry* r = [] {
    auto* made = new Registry;
    made->classes.push_back(NSBitmapImageRep::classObject());
    made->classes.push_back(NSPDFImageRep::classObject());
    made->classes.push_back(NSEPSImageRep::classObject());
    made->classes.push_back(NSPICTImageRep::classObject());
    return made;
  }();
  return *r;
}

// Every class's list, in class order, without repeats.
NSArray* collectTypes(SEL selector) {
  NSMutableArray* all = NSMutableArray::array();
  // Walks a copy of the list, so no lock is held while a class answers, and a class may register
  // another one from inside its method.
  for (Class cls : NSImageRep::registeredImageRepClasses()) {
    if (!cls->respondsToSelector(selector)) continue;
    NSArray* list = objc_msgSendClass<NSArray*>(cls, selector);
    for (NSUInteger i = 0, n = objc_send(list, &NSArray::count); i < n; ++i) {
      NSObject* type = list->objectAtIndex(i);
      // A type listed by two classes appears once, at the place where the first of them put it.
      if (!all->containsObject(type)) all->addObject(type);
    }
  }
  return all;
}

// The first class in registry order that lists the type wins. Matching uses the equality of
// NSString, so case counts: "PNG" does not find "png".
Class classListing(SEL selector, NSString* type) {
  if (!type) return nullptr;
  for (Class cls : NSImageRep::registeredImageRepClasses()) {
    if (!cls->respondsToSelector(selector)) continue;
    if (objc_send(objc_msgSendClass<NSArray*>(cls, selector), &NSArray::containsObject, type)) return cls;
  }
  return nullptr;
}

}  // namespace

OBJC_CLASS_IMPL_SETUP(NSImageRep, SetUpNSImageRep)

void NSImageRep::setColorSpaceName(NSString* name) {
  colorSpaceName_ = NSRef<NSString>::adopt(static_cast<NSString*>(objc_send(name, &NSObject::copy)));
}

// Subclasses override this to draw at the origin in their own size. The result travels up through
// drawAtPoint and drawInRect, so false there can also mean that nothing was drawn.
bool NSImageRep::draw() {
  return false;  // an abstract representation has nothing to draw
}

// Moves the origin and leaves the scale alone, so the content keeps its own size. The guard
// restores the state after draw() has run, whatever it returns.
bool NSImageRep::drawAtPoint(NSPoint point) {
  CGContextRef port = imaging::currentPort();
  if (!port) return false;
  CGContextSaveGState(port);
  support::ScopeExit restore([port] { CGContextRestoreGState(port); });
  CGContextTranslateCTM(port, point.x, point.y);
  return draw();
}

bool NSImageRep::drawInRect(NSRect rect) {
  CGContextRef port = imaging::currentPort();
  const NSSize own = size();
  // Besides having nothing to show, a size of zero would divide by zero in the scale below.
  if (!port || NSIsEmptyRect(rect) || !(own.width > 0 && own.height > 0)) return false;
  CGContextSaveGState(port);
  support::ScopeExit restore([port] { CGContextRestoreGState(port); });
  // Moving before scaling keeps the origin out of the scale. Content of 50 by 25 in a rectangle of
  // 100 by 100 is scaled by 2 and 4, so proportions are not kept.
  CGContextTranslateCTM(port, rect.origin.x, rect.origin.y);
  CGContextScaleCTM(port, rect.size.width / own.width, rect.size.height / own.height);
  return draw();
}

bool NSImageRep::drawInRect(NSRect rect, NSRect source, NSCompositingOperation op, CGFloat fraction,
                            bool respectFlipped, NSDictionary* hints) {
  // draw() knows only the origin and the size; the part, the operation and
  // the fraction are applied by compositing a rendering of it.
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  const NSSize own = size();
  if (!context || NSIsEmptyRect(rect) || !(own.width > 0 && own.height > 0)) return false;
  // Any empty source means the whole here, not just the zero rectangle as in NSImage::drawInRect.
  if (NSIsEmptyRect(source)) source = NSMakeRect(0, 0, own.width, own.height);
  // The whole of it, opaque, over what is there, as the context composites
  // anyway: a rendering composited the same way would give the same pixels
  // for one more whole copy of them.
  if (NSEqualRects(source, NSMakeRect(0, 0, own.width, own.height)) && fraction == 1 &&
      op == NSCompositeSourceOver && context->compositingOperation() == NSCompositeSourceOver &&
      !(respectFlipped && context->isFlipped()))
    return drawInRect(rect);
  // The rendering has as many pixels as the destination covers on the device, so vector content
  // stays sharp when enlarged.
  size_t w = 0, h = 0;
  imaging::devicePixels(context->graphicsPort(), rect.size, w, h);
  NSRef<NSBitmapImageRep> rendering = imaging::renderingBitmap(w, h);
  if (!rendering) return false;
  bool drawn = imaging::withBitmapContext(rendering.get(), false, [&](CGContextRef port) {
    // Maps the source part onto the full rendering. For a source of {10, 0, 20, 20} and 40 by 40
    // pixels the scale is 2: (10, 0) goes to (0, 0) and (30, 20) to (40, 40). What lies outside
    // falls beyond the bitmap.
    CGContextScaleCTM(port, CGFloat(w) / source.size.width, CGFloat(h) / source.size.height);
    CGContextTranslateCTM(port, -source.origin.x, -source.origin.y);
    return draw();
  });
  if (!drawn) return false;
  rendering->setSize(rect.size);
  // The operation and fraction act once on the finished rendering, so shapes that overlap inside
  // draw() do not show through each other at a fraction below 1.
  return rendering->drawInRect(rect, NSZeroRect, op, fraction, respectFlipped, hints);
}

// Copies the common description only; pixels or document data belong to the subclasses. A new
// field of this kind has to be added here, or copies will lose it.
void NSImageRep::copyGeometryTo(NSImageRep* other) const {
  other->size_ = size_;
  other->pixelsWide_ = pixelsWide_;
  other->pixelsHigh_ = pixelsHigh_;
  other->bitsPerSample_ = bitsPerSample_;
  other->colorSpaceName_ = colorSpaceName_;
  other->hasAlpha_ = hasAlpha_;
  other->opaque_ = opaque_;
}

// Creates a plain NSImageRep, so a subclass must override this to keep its class and content when
// an image is copied.
NSObject* NSImageRep::copyWithZone(void*) const {
  NSImageRep* copy = NSImageRep::alloc()->init();
  copyGeometryTo(copy);
  return copy;
}

// The registry.

void NSImageRep::registerImageRepClass(Class cls) {
  // Null and classes outside the NSImageRep family are ignored without an error.
  if (!cls || !cls->isSubclassOfClass(NSImageRep::classObject())) return;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Registering a class again neither duplicates it nor moves it.
  if (std::find(r.classes.begin(), r.classes.end(), cls) == r.classes.end()) r.classes.push_back(cls);
}

// Built-in classes can be removed as well, and their formats are then no longer found. A class
// that is not registered changes nothing.
void NSImageRep::unregisterImageRepClass(Class cls) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase(r.classes, cls);
}

// Returns a copy made under the lock, so callers can loop over it while other threads change the
// registry.
std::vector<Class> NSImageRep::registeredImageRepClasses() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.classes;
}

// The first class that accepts the content wins, so registry order settles formats that two
// classes claim. Null or empty data is refused without asking.
Class NSImageRep::imageRepClassForData(NSData* data) {
  if (!data || !data->length()) return nullptr;
  for (Class cls : registeredImageRepClasses())
    if (cls->respondsToSelector("canInitWithData:") && objc_msgSendClass<bool>(cls, "canInitWithData:", data))
      return cls;
  return nullptr;
}

Class NSImageRep::imageRepClassForType(NSString* uti) {
  return classListing("imageUnfilteredTypes", uti);
}

Class NSImageRep::imageRepClassForFileType(NSString* extension) {
  return classListing("imageUnfilteredFileTypes", extension);
}

bool NSImageRep::canInitWithData(NSData* data) {
  return imageRepClassForData(data) != nullptr;
}

// An empty result is turned into null, so a caller with a non-null array can take its first
// element without a check, as imageRepWithData does.
NSArray* NSImageRep::imageRepsWithData(NSData* data) {
  Class cls = imageRepClassForData(data);
  if (!cls || !cls->respondsToSelector("imageRepsWithData:")) return nullptr;
  NSArray* reps = objc_msgSendClass<NSArray*>(cls, "imageRepsWithData:", data);
  return objc_send(reps, &NSArray::count) ? reps : nullptr;
}

NSImageRep* NSImageRep::imageRepWithData(NSData* data) {
  NSArray* reps = imageRepsWithData(data);
  return reps ? static_cast<NSImageRep*>(reps->objectAtIndex(0)) : nullptr;
}

// The class is chosen from the loaded content; the file's extension plays no part in that choice.
NSArray* NSImageRep::imageRepsWithContentsOfFile(NSString* path) {
  return imageRepsWithData(imaging::dataWithContentsOfImageFile(path));
}

NSImageRep* NSImageRep::imageRepWithContentsOfFile(NSString* path) {
  return imageRepWithData(imaging::dataWithContentsOfImageFile(path));
}

NSArray* NSImageRep::imageRepsWithContentsOfURL(NSURL* url) {
  return imageRepsWithData(imaging::dataWithContentsOfURL(url));
}

NSArray* NSImageRep::imageUnfilteredTypes() {
  return collectTypes("imageUnfilteredTypes");
}
// No further types are added, so the filtered and unfiltered lists are the same, for types and
// file extensions alike.
NSArray* NSImageRep::imageTypes() {
  return imageUnfilteredTypes();
}
NSArray* NSImageRep::imageUnfilteredFileTypes() {
  return collectTypes("imageUnfilteredFileTypes");
}
NSArray* NSImageRep::imageFileTypes() {
  return imageUnfilteredFileTypes();
}
