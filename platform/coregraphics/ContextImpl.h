// A bitmap context's state: its pixels and their layout, the graphics state
// and its saved copies, and the drawing engine that paints into the pixels.
#pragma once

#include <CoreGraphics/CGBitmapContext.h>

#include "coregraphics/PixelLayout.h"
#include "coregraphics/Pixman.h"

#include <vector>

namespace cg {

struct GState {
  CGAffineTransform ctm = CGAffineTransformIdentity;
  Region clip;  // device pixels, rows from the top: the pixels the clip reaches
  // The clip's coverage of each device pixel (a8, the context's size), where
  // an edge cuts a pixel or the clip is not a set of whole pixels; null when
  // every pixel of `clip` is wholly inside. Never changed once made: a saved
  // state shares it.
  PixmanImage clipMask;
  CGFloat fill[4] = {0, 0, 0, 1};  // RGBA, not premultiplied
  CGFloat alpha = 1;
  NSInteger operation = 2;  // AppKit's number (source over)
  CGInterpolationQuality quality = kCGInterpolationDefault;
  bool antialias = true;
};

// A point in device pixels: x right, y down from the first row of memory.
struct DevicePoint {
  double x, y;
};
// A parallelogram in device pixels, corners in order around it.
struct Quad {
  DevicePoint p[4];
};

// A rectangle of whole device pixels.
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};

// What a drawing paints: a source image (solid colour or picture, with its
// transform from device pixels already set) and an optional stencil, the
// alpha of an image mask (also transformed).
struct Paint {
  PixmanImage source;
  PixmanImage stencil;
  CGFloat alpha = 1;  // the global alpha; a solid colour carries its own
};

}  // namespace cg

struct CGContext::Impl {
  // The pixels.
  uint8_t* data = nullptr;
  size_t width = 0, height = 0, bitsPerComponent = 8, bitsPerPixel = 32, bytesPerRow = 0;
  CGBitmapInfo bitmapInfo = 0;
  NSRef<CGColorSpace> space;
  cg::PixelLayout layout;
  // A pixman image straight over the pixels, when pixman can write them as
  // they are; otherwise each drawing goes through a premultiplied copy of
  // the part it touches.
  cg::PixmanImage direct;
  bool ownsData = false;
  CGBitmapContextReleaseDataCallback releaseCallback = nullptr;
  void* releaseInfo = nullptr;

  cg::GState gs;
  std::vector<cg::GState> saved;
  // Some image was converted into this context's colour space.
  bool receivedConvertedColour = false;

  ~Impl();

  // User space to device pixels.
  CGAffineTransform userToDevice() const;
  cg::Quad quadOf(CGRect userRect) const;
  // The device pixels a drawing of `quad` may touch: its bounds cut to the
  // clip's.
  cg::Box bounds(const cg::Quad& quad) const;

  // Paints `paint` inside `quad` under the graphics state's clip, alpha and
  // operation (or `operation` when given, as clearing does).
  void paint(const cg::Quad& quad, cg::Paint& paint, NSInteger operation = -1);
};

namespace cg {
// The state of a context; null for null.
inline CGContext::Impl* I(CGContextRef c) {
  return c ? c->impl() : nullptr;
}
}  // namespace cg
