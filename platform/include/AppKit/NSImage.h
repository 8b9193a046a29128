// NSImage: an image made of one or more representations, with Cocoa's
// sizing (points; a bitmap whose file gives a resolution measures pixels ×
// 72 ÷ dpi), drawing (the best representation for the destination), focus
// (drawing into the image) and encoding.
#pragma once

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSImageRep.h>
#include <CoreGraphics/CGImage.h>

#include <memory>

class NSColor;
class NSGraphicsContext;
class NSPasteboard;
class NSURL;
struct OpaqueIconRef;

using NSImageCacheMode = NSUInteger;
enum : NSImageCacheMode {
  NSImageCacheDefault = 0,
  NSImageCacheAlways = 1,
  NSImageCacheBySize = 2,
  NSImageCacheNever = 3,
};

using NSImageLoadStatus = NSUInteger;
enum : NSImageLoadStatus {
  NSImageLoadStatusCompleted = 0,
  NSImageLoadStatusCancelled = 1,
  NSImageLoadStatusInvalidData = 2,
  NSImageLoadStatusUnexpectedEOF = 3,
  NSImageLoadStatusReadError = 4,
};

class NSImage : public NSObject {
  OBJC_CLASS(NSImage, NSObject)
  NSImage* init();
  // A size of zero is as init: the size then comes from the first
  // representation.
  NSImage* initWithSize(NSSize size);
  // Every representation the data holds (each TIFF page, ...), the EXIF
  // orientation applied. Nil (the object released) for data no
  // representation class reads.
  NSImage* initWithData(NSData* data);
  NSImage* initWithDataIgnoringOrientation(NSData* data);
  NSImage* initWithContentsOfFile(NSString* path);
  // file URLs, and http and https through the network fetcher; nil for any
  // other scheme, a failed fetch or data no class reads.
  NSImage* initWithContentsOfURL(NSURL* url);
  // As the forms above (the file is read at once; reading is lazy anyway).
  NSImage* initByReferencingFile(NSString* path);
  NSImage* initByReferencingURL(NSURL* url);
  // A bitmap copy of the image; a zero size takes the image's pixel size.
  NSImage* initWithCGImage(CGImageRef image, NSSize size);

  // The first image type on the pasteboard (in the order of
  // imageUnfilteredPasteboardTypes) whose data a representation class
  // reads, or the first image file of its file-name list; nil otherwise.
  NSImage* initWithPasteboard(NSPasteboard* pasteboard);
  // The icon drawn at 16, 32 and 128 pixels, one representation each, 32
  // points square; nil for anything but a living IconRef.
  NSImage* initWithIconRef(OpaqueIconRef* icon);

  // The image registered under the name, else the system's standard image
  // of that name (one image per name, kept for the process), else nil. Not
  // retained for the caller. The registry holds no references: an image
  // leaves it when it goes away.
  static NSImage* imageNamed(NSString* name);

  NSSize size() const;
  void setSize(NSSize size);

  NSArray* representations() const;         // autoreleased snapshot
  void addRepresentation(NSImageRep* rep);  // nil is ignored
  void addRepresentations(NSArray* reps);
  void removeRepresentation(NSImageRep* rep);
  // True when the image has a representation it can draw.
  bool isValid() const;

  // Registers the image under the name (nil unregisters). False when
  // another image holds the name.
  bool setName(NSString* name);
  NSString* name() const { return name_.get(); }

  NSImageCacheMode cacheMode() const { return cacheMode_; }
  void setCacheMode(NSImageCacheMode mode) { cacheMode_ = mode; }
  bool isTemplate() const { return template_; }
  void setTemplate(bool value) { template_ = value; }
  // Only the coordinate system of lockFocus follows it: drawing into a
  // flipped image runs y downward, as in Cocoa since 10.6.
  bool isFlipped() const { return flipped_; }
  void setFlipped(bool value) { flipped_ = value; }
  bool cacheDepthMatchesImageDepth() const { return cacheDepthMatches_; }
  void setCacheDepthMatchesImageDepth(bool value) { cacheDepthMatches_ = value; }
  bool usesEPSOnResolutionMismatch() const { return usesEPS_; }
  void setUsesEPSOnResolutionMismatch(bool value) { usesEPS_ = value; }
  bool prefersColorMatch() const { return prefersColorMatch_; }
  void setPrefersColorMatch(bool value) { prefersColorMatch_ = value; }
  bool matchesOnMultipleResolution() const { return matchesOnMultipleResolution_; }
  void setMatchesOnMultipleResolution(bool value) { matchesOnMultipleResolution_ = value; }
  bool scalesWhenResized() const { return scalesWhenResized_; }
  void setScalesWhenResized(bool value) { scalesWhenResized_ = value; }
  bool isCachedSeparately() const { return cachedSeparately_; }
  void setCachedSeparately(bool value) { cachedSeparately_ = value; }
  bool isDataRetained() const { return dataRetained_; }
  void setDataRetained(bool value) { dataRetained_ = value; }
  NSString* accessibilityDescription() const { return accessibilityDescription_.get(); }
  void setAccessibilityDescription(NSString* text);
  // Clear by default.
  NSColor* backgroundColor() const;
  void setBackgroundColor(NSColor* color);

  // Loading is never incremental here; recache drops the drawing caches.
  void cancelIncrementalLoad() {}
  void recache();

  // The representation that suits drawing into `rect` (points of the
  // current or given context): the smallest bitmap that still has a pixel
  // for every device pixel, else the largest; a resolution-independent one
  // when no bitmap has enough. Nil without representations.
  NSImageRep* bestRepresentationForRect(NSRect rect, NSGraphicsContext* context, NSDictionary* hints) const;
  NSImageRep* bestRepresentationForDevice(NSDictionary* description) const;

  // Drawing into the current context. `from` is in the image's points;
  // NSZeroRect means the whole image. A flipped context shows the image
  // upside down except through the respectFlipped form.
  void drawAtPoint(NSPoint point, NSRect from, NSCompositingOperation op, CGFloat fraction);
  void drawInRect(NSRect rect, NSRect from, NSCompositingOperation op, CGFloat fraction);
  bool drawInRect(NSRect rect, NSRect from, NSCompositingOperation op, CGFloat fraction, bool respectFlipped,
                  NSDictionary* hints);
  // The whole image, source over, fraction 1, respecting a flipped context.
  void drawInRect(NSRect rect);
  // The legacy forms: the image at its size, at the point's place on the
  // device, neither scaled nor rotated by the current transform and upright
  // in flipped contexts.
  void compositeToPoint(NSPoint point, NSCompositingOperation op);
  void compositeToPoint(NSPoint point, NSCompositingOperation op, CGFloat fraction);
  void compositeToPoint(NSPoint point, NSRect from, NSCompositingOperation op);
  void compositeToPoint(NSPoint point, NSRect from, NSCompositingOperation op, CGFloat fraction);
  void dissolveToPoint(NSPoint point, CGFloat fraction);
  void dissolveToPoint(NSPoint point, NSRect from, CGFloat fraction);

  // Drawing into the image: a bitmap of the image's size (one pixel per
  // point, RGBA, the image's current content drawn into it) becomes its
  // only representation; its context is current until unlockFocus. Raises
  // NSInvalidArgumentException for an image of zero size.
  void lockFocus();
  void lockFocusFlipped(bool flipped);
  // NSInternalInconsistencyException without a matching lockFocus.
  void unlockFocus();

  // A CGImage of the image drawn at `proposedRect` (its size when null or
  // empty), autoreleased; null for an image that cannot be drawn.
  CGImageRef CGImageForProposedRect(NSRect* proposedRect, NSGraphicsContext* context, NSDictionary* hints);

  // Every bitmap representation as a page; others rendered to bitmaps first.
  // Autoreleased; nil for an image that has nothing to encode.
  NSData* TIFFRepresentation();
  NSData* TIFFRepresentationUsingCompression(NSTIFFCompression compression, float factor);

  // The types the registered representation classes read.
  static NSArray* imageTypes();
  static NSArray* imageUnfilteredTypes();
  static NSArray* imageFileTypes();
  static NSArray* imageUnfilteredFileTypes();
  static bool canInitWithData(NSData* data);
  // The pasteboard types of the image types, with their older names, and
  // the file-name list.
  static NSArray* imagePasteboardTypes();
  static NSArray* imageUnfilteredPasteboardTypes();
  static bool canInitWithPasteboard(NSPasteboard* pasteboard);

  NSObject* copyWithZone(void* zone) const override;
  NSString* description() const override;

 protected:
  NSImage();
  ~NSImage() override;

 private:
  struct Focus;
  bool initFromData(NSData* data, bool applyOrientation);
  bool hasExplicitSize_ = false;
  NSSize size_ = {0, 0};
  NSRef<NSMutableArray> reps_;
  NSRef<NSString> name_;
  NSRef<NSString> accessibilityDescription_;
  NSRef<NSColor> backgroundColor_;
  std::unique_ptr<Focus> focus_;
  NSImageCacheMode cacheMode_ = NSImageCacheDefault;
  bool template_ = false;
  bool flipped_ = false;
  bool cacheDepthMatches_ = false;
  bool usesEPS_ = false;
  bool prefersColorMatch_ = true;
  bool matchesOnMultipleResolution_ = true;
  bool scalesWhenResized_ = false;
  bool cachedSeparately_ = false;
  bool dataRetained_ = false;
};
