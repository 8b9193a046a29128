// NSImageRep: one representation of an image (a bitmap, a PDF page, ...),
// its geometry and its drawing into the current graphics context, and the
// registry of representation classes that chooses which class reads some
// data, by its content.
//
// A representation class plugs into the registry with
// registerImageRepClass(); it answers these class methods in its method
// table (objc_class::addClassMethod):
//   "canInitWithData:"          bool (NSData*)
//   "imageRepsWithData:"        NSArray* (NSData*), autoreleased
//   "imageUnfilteredTypes"      NSArray* of UTIs, autoreleased
//   "imageUnfilteredFileTypes"  NSArray* of extensions and HFS types, autoreleased
#pragma once

#include <AppKit/NSGraphics.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSGeometry.h>
#include <Foundation/NSString.h>

#include <vector>

class NSGraphicsContext;
class NSURL;

// pixelsWide / pixelsHigh of a representation that draws at any resolution.
constexpr NSInteger NSImageRepMatchesDevice = 0;

enum NSImageRepLoadStatus : NSInteger {
  NSImageRepLoadStatusUnknownType = -1,
  NSImageRepLoadStatusReadingHeader = -2,
  NSImageRepLoadStatusWillNeedAllData = -3,
  NSImageRepLoadStatusInvalidData = -4,
  NSImageRepLoadStatusUnexpectedEOF = -5,
  NSImageRepLoadStatusCompleted = -6,
};

class NSImageRep : public NSObject {
  OBJC_CLASS(NSImageRep, NSObject)
  NSImageRep* init() { return this; }

  // Geometry in points and pixels. Subclasses that read lazily answer from
  // what they have read so far (a header is enough for these).
  virtual NSSize size() const { return size_; }
  virtual void setSize(NSSize size) { size_ = size; }
  virtual NSInteger pixelsWide() const { return pixelsWide_; }
  virtual void setPixelsWide(NSInteger pixels) { pixelsWide_ = pixels; }
  virtual NSInteger pixelsHigh() const { return pixelsHigh_; }
  virtual void setPixelsHigh(NSInteger pixels) { pixelsHigh_ = pixels; }
  virtual NSInteger bitsPerSample() const { return bitsPerSample_; }
  virtual void setBitsPerSample(NSInteger bits) { bitsPerSample_ = bits; }
  virtual NSString* colorSpaceName() const { return colorSpaceName_.get(); }
  virtual void setColorSpaceName(NSString* name);
  virtual bool hasAlpha() const { return hasAlpha_; }
  virtual void setAlpha(bool alpha) { hasAlpha_ = alpha; }
  virtual bool isOpaque() const { return opaque_; }
  virtual void setOpaque(bool opaque) { opaque_ = opaque; }

  // Drawing into the current context (false without one, or when nothing
  // could be drawn). draw() puts the representation at the origin at its
  // size with the context's compositing operation; the others place it.
  virtual bool draw();
  bool drawAtPoint(NSPoint point);
  bool drawInRect(NSRect rect);
  // `source` is in the representation's own points (NSZeroRect: all of
  // it). With respectFlipped, a flipped context shows the representation
  // upright; without, it lands upside down there, as the legacy calls do.
  // This base form renders draw() into a bitmap and composites that;
  // bitmaps draw directly.
  virtual bool drawInRect(NSRect rect, NSRect source, NSCompositingOperation op, CGFloat fraction,
                          bool respectFlipped, NSDictionary* hints);

  // The registry. Classes are asked in registration order; the bitmap class
  // is registered from the start.
  static void registerImageRepClass(Class cls);
  static void unregisterImageRepClass(Class cls);
  static std::vector<Class> registeredImageRepClasses();
  // The first registered class that can read the data (by its content, never
  // its name); null when none can.
  static Class imageRepClassForData(NSData* data);
  static Class imageRepClassForType(NSString* uti);
  static Class imageRepClassForFileType(NSString* extension);
  static bool canInitWithData(NSData* data);
  // Autoreleased; nil when no class reads the data.
  static NSImageRep* imageRepWithData(NSData* data);
  static NSArray* imageRepsWithData(NSData* data);
  // File reading; nil for a missing or unreadable file.
  static NSArray* imageRepsWithContentsOfFile(NSString* path);
  static NSImageRep* imageRepWithContentsOfFile(NSString* path);
  // file URLs only here; nil for other schemes.
  static NSArray* imageRepsWithContentsOfURL(NSURL* url);

  // Every registered class's types, without repeats, autoreleased. There are
  // no filter services, so the filtered lists equal the unfiltered ones.
  static NSArray* imageUnfilteredTypes();
  static NSArray* imageTypes();
  static NSArray* imageUnfilteredFileTypes();
  static NSArray* imageFileTypes();

  NSObject* copyWithZone(void* zone) const override;

 protected:
  NSImageRep() = default;
  // Copies the geometry into a new representation (copyWithZone of subclasses).
  void copyGeometryTo(NSImageRep* other) const;

  NSSize size_ = {0, 0};
  NSInteger pixelsWide_ = 0;
  NSInteger pixelsHigh_ = 0;
  NSInteger bitsPerSample_ = 0;
  NSRef<NSString> colorSpaceName_;
  bool hasAlpha_ = false;
  bool opaque_ = false;
};
