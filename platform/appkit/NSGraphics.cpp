// The rectangle fills of AppKit, drawn into the current context.
#include <AppKit/NSGraphics.h>

#include <AppKit/NSGraphicsContext.h>

namespace {
// Fills rectangles in the thread's current graphics context, and does nothing when there is none.
// Compositing and colour changes are made between a save and a restore of the graphics state, so
// the caller's settings survive each fill.
CGRect ToCG(NSRect r) {
  return CGRectMake(r.origin.x, r.origin.y, r.size.width, r.size.height);
}
}  // namespace

void NSRectFillUsingOperation(NSRect rect, NSCompositingOperation op) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return;
  CGContextRef port = context->graphicsPort();
  CGContextSaveGState(port);
  QRXContextSetCompositingOperation(port, NSInteger(op));
  CGContextFillRect(port, ToCG(rect));
  CGContextRestoreGState(port);
}

void NSRectFill(NSRect rect) {
  // Copy replaces what is there, alpha included: a half-transparent fill colour leaves
  // half-transparent pixels.
  NSRectFillUsingOperation(rect, NSCompositeCopy);
}

void NSRectFillList(const NSRect* rects, NSInteger count) {
  if (!rects) return;
  for (NSInteger i = 0; i < count; ++i)
    NSRectFill(rects[i]);
}

void NSEraseRect(NSRect rect) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context) return;
  CGContextRef port = context->graphicsPort();
  CGContextSaveGState(port);
  // White is set inside the saved state, so the current fill colour returns afterwards.
  CGContextSetGrayFillColor(port, 1, 1);
  QRXContextSetCompositingOperation(port, NSInteger(NSCompositeCopy));
  CGContextFillRect(port, ToCG(rect));
  CGContextRestoreGState(port);
}
