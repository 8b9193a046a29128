// NSGraphicsContext: AppKit's drawing destination, a Core Graphics context
// with AppKit's settings on top. Each thread has its own current context and
// its own stack of saved (context, graphics state) pairs.
#pragma once

#include <AppKit/NSGraphics.h>
#include <CoreGraphics/CGContext.h>

class NSBitmapImageRep;

using NSImageInterpolation = NSUInteger;
enum : NSImageInterpolation {
  NSImageInterpolationDefault = 0,
  NSImageInterpolationNone = 1,
  NSImageInterpolationLow = 2,
  NSImageInterpolationHigh = 3,
  NSImageInterpolationMedium = 4,
};

class NSGraphicsContext : public NSObject {
  OBJC_CLASS(NSGraphicsContext, NSObject)
  // A context drawing into `port`, autoreleased; nil for a null port. The
  // flipped flag tells drawing code which way y runs; the port's transform
  // is not changed. `owner` (a platform addition; may be nil) is retained for
  // the context's life, for ports drawing into memory that someone owns.
  static NSGraphicsContext* graphicsContextWithGraphicsPort(CGContextRef port, bool flipped,
                                                            NSObject* owner = nullptr);
  // A context drawing into the bitmap's pixels, autoreleased; nil when the
  // bitmap's layout cannot be drawn into. Defined beside NSBitmapImageRep,
  // which makes the bitmap context and passes itself as the owner above.
  static NSGraphicsContext* graphicsContextWithBitmapImageRep(NSBitmapImageRep* rep);

  // The calling thread's current context (nil when none); not retained.
  static NSGraphicsContext* currentContext();
  static void setCurrentContext(NSGraphicsContext* context);
  // +saveGraphicsState and +restoreGraphicsState (C++ cannot give a class
  // method and an instance method one name): save pushes the current
  // context and saves its graphics state; restore makes the saved context
  // current again and restores its state. A restore without a save does
  // nothing.
  static void classSaveGraphicsState();
  static void classRestoreGraphicsState();
  static bool currentContextDrawingToScreen() { return false; }

  // -saveGraphicsState and -restoreGraphicsState: the port's graphics state (transform, clip, colour,
  // compositing, interpolation).
  void saveGraphicsState();
  void restoreGraphicsState();
  void flushGraphics();

  CGContextRef graphicsPort() const { return port_.get(); }
  bool isFlipped() const { return flipped_; }
  bool isDrawingToScreen() const { return false; }

  // The Core Graphics interpolation quality of the same number.
  void setImageInterpolation(NSImageInterpolation interpolation);
  NSImageInterpolation imageInterpolation() const;
  void setCompositingOperation(NSCompositingOperation op);
  NSCompositingOperation compositingOperation() const;
  void setShouldAntialias(bool antialias);
  bool shouldAntialias() const { return antialias_; }

 protected:
  NSGraphicsContext() = default;
  ~NSGraphicsContext() override;

 private:
  NSRef<CGContext> port_;
  NSRef<NSObject> owner_;
  bool flipped_ = false;
  bool antialias_ = true;
};
