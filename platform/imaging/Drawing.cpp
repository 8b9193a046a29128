#include "imaging/Drawing.h"

#include <Foundation/NSAutoreleasePool.h>
#include <support/Ref.h>

#include <algorithm>
#include <cmath>

#include "codecs/Bitmap.h"
#include "imaging/BitmapImpl.h"

namespace imaging {

CGContextRef currentPort() {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  return context ? context->graphicsPort() : nullptr;
}

void deviceScale(CGContextRef port, CGFloat& sx, CGFloat& sy) {
  const CGAffineTransform m = CGContextGetCTM(port);
  sx = std::hypot(m.a, m.b);
  sy = std::hypot(m.c, m.d);
  if (!(sx > 0) || !std::isfinite(sx)) sx = 1;
  if (!(sy > 0) || !std::isfinite(sy)) sy = 1;
}

void devicePixels(CGContextRef port, NSSize size, size_t& w, size_t& h) {
  CGFloat sx = 1, sy = 1;
  if (port) deviceScale(port, sx, sy);
  // No side beyond a square of 100 megapixels, nor beyond a square of
  // 8-bit RGBA in a quarter of the decoded-byte limit: the rest is for what
  // is made of it (a document renderer's own pixels, an encoder's copy).
  const double limit = std::min(10000.0, std::sqrt(double(support::decodedByteLimit() / 16)));
  w = size_t(std::clamp(std::ceil(double(size.width) * sx), 1.0, limit));
  h = size_t(std::clamp(std::ceil(double(size.height) * sy), 1.0, limit));
}

NSRef<NSBitmapImageRep> renderingBitmap(size_t w, size_t h) {
  return NSRef<NSBitmapImageRep>::adopt(NSBitmapImageRep::alloc()->initWithBitmapDataPlanes(
      nullptr, NSInteger(w), NSInteger(h), 8, 4, true, false, NSCalibratedRGBColorSpace, 0, 0));
}

bool withBitmapContext(NSBitmapImageRep* rep, bool flipped, const std::function<bool(CGContextRef)>& draw) {
  if (!rep) return false;
  // Pixels not handed out before are not afterwards: the context is made
  // for this call and goes with it, in a pool of its own. The bitmap's
  // image may then share them instead of taking a snapshot of them.
  const bool handedOut = [&] {
    std::lock_guard lock(rep->impl().mutex);
    return rep->impl().pixelsExposed;
  }();
  const support::ScopeExit unexpose([&] {
    if (handedOut) return;
    std::lock_guard lock(rep->impl().mutex);
    rep->impl().pixelsExposed = false;
  });
  AutoreleasePoolScope pool;
  NSGraphicsContext* context = bitmapContext(rep, flipped);
  if (!context) return false;
  CGContextRef port = context->graphicsPort();
  NSGraphicsContext::classSaveGraphicsState();
  support::ScopeExit restore([] { NSGraphicsContext::classRestoreGraphicsState(); });
  NSGraphicsContext::setCurrentContext(context);
  if (flipped) {
    CGContextTranslateCTM(port, 0, CGFloat(rep->pixelsHigh()));
    CGContextScaleCTM(port, 1, -1);
  }
  const bool drawn = draw(port);
  context->flushGraphics();
  noteDrawnColour(rep->impl(), port);
  return drawn;
}

void drawImage(NSGraphicsContext* context, CGImageRef image, NSRect rect, CGRect pixels,
               NSCompositingOperation op, CGFloat fraction, bool flipLocally) {
  CGContextRef port = context->graphicsPort();
  CGContextSaveGState(port);
  support::ScopeExit restore([port] { CGContextRestoreGState(port); });
  QRXContextSetCompositingOperation(port, NSInteger(op));
  CGContextSetAlpha(port, fraction > 0 ? std::min(fraction, CGFloat(1)) : CGFloat(0));  // NaN: nothing
  if (flipLocally) {
    CGContextTranslateCTM(port, 0, 2 * rect.origin.y + rect.size.height);
    CGContextScaleCTM(port, 1, -1);
  }
  QRXContextDrawImageFromRect(
      port, CGRectMake(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height), image, pixels);
}

}  // namespace imaging
