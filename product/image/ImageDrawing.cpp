// Drawing the image into a Core Graphics context that host code holds.
#include <image/ImageMembers.h>

#include <picture/ImageToPicture.h>
#include <plugin/Geometry.h>
#include <plugin/Guard.h>

#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSImage.h>
#include <support/Ref.h>

namespace nsimageqrx::image {
namespace {

// True means the exception has been raised and the caller must return at once. Both drawing
// methods ask this first, so a zero context raises even when the object has no image.
bool RaiseIfNoContext(RBInteger cgcontext) {
  if (cgcontext != 0) return false;
  RaiseException("NilObjectException", "CGContext is nil");
  return true;
}

// Passing false for flipped means that y grows upwards from the lower left.
NSGraphicsContext* ContextFor(RBInteger cgcontext) {
  return NSGraphicsContext::graphicsContextWithGraphicsPort(reinterpret_cast<CGContextRef>(cgcontext), false);
}

}  // namespace

// sx and sy are the origin of the source rectangle, not scale factors. The part is drawn at its
// own size: a source of 50 by 40 placed at 10, 20 covers x 10 to 60 and y 20 to 60.
bool DrawIntoCGContextAtPoint(REALobject self, RBInteger cgcontext, double x, double y, double sx, double sy,
                              double sourceW, double sourceH, RBInteger operation, double fraction) {
  if (RaiseIfNoContext(cgcontext)) return false;
  return Guarded(kGuardPool, [&] {
    NSImage* image = ImageOf(self);
    if (!image) return false;
    NSGraphicsContext* context = ContextFor(cgcontext);
    if (!context) return false;
    {
      // Saving must come before setCurrentContext; otherwise the restore would bring back this
      // context instead of the one that was current before.
      NSGraphicsContext::classSaveGraphicsState();
      // The saved state comes back on every path, a native exception included.
      const support::ScopeExit restore([] { NSGraphicsContext::classRestoreGraphicsState(); });
      NSGraphicsContext::setCurrentContext(context);
      image->drawAtPoint(NSMakePoint(static_cast<CGFloat>(x), static_cast<CGFloat>(y)),
                         NarrowRect(sx, sy, sourceW, sourceH), static_cast<NSCompositingOperation>(operation),
                         static_cast<CGFloat>(fraction));
    }
    context->flushGraphics();
    return true;
  });
}

// Here the target has its own size, so the source part is scaled to fit w by h.
bool DrawIntoCGContextAtRect(REALobject self, RBInteger cgcontext, double x, double y, double w, double h,
                             double sourceX, double sourceY, double sourceW, double sourceH,
                             RBInteger operation, double fraction) {
  if (RaiseIfNoContext(cgcontext)) return false;
  return Guarded(kGuardPool, [&] {
    NSImage* image = ImageOf(self);
    if (!image) return false;
    return DrawIntoCGContextAtRectInternal(image, reinterpret_cast<CGContextRef>(cgcontext), x, y, w, h,
                                           sourceX, sourceY, sourceW, sourceH,
                                           static_cast<NSCompositingOperation>(operation), fraction, nullptr);
  });
}

}  // namespace nsimageqrx::image
