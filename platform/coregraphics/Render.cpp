// The drawing engine: paints a source through a parallelogram into a bitmap
// context's pixels with pixman, honouring the clip, the global alpha and the
// compositing operation.
//
// A shape whose corners sit on whole pixels is composited directly. Any
// other shape gets an antialiased coverage mask: bounded operations scale
// the source by it; unbounded ones (copy, clear, source in, ...) are drawn
// whole into a copy of the pixels, which is then mixed into the destination
// by coverage, so that nothing outside the shape changes.
#include "coregraphics/Compositing.h"
#include "coregraphics/ContextImpl.h"
#include "coregraphics/Coverage.h"
#include "coregraphics/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace cg {

namespace {

Box BoundsOf(const Quad& q, const CGContext::Impl& ctx) {
  double x0 = q.p[0].x, x1 = x0, y0 = q.p[0].y, y1 = y0;
  for (const DevicePoint& p : q.p) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  pixman_box32_t clip = ctx.gs.clip.extents();
  auto clamp = [](double v, int lo, int hi) { return int(std::clamp(v, double(lo), double(hi))); };
  Box b;
  b.x = clamp(std::floor(x0 + kEpsilon), clip.x1, clip.x2);
  b.y = clamp(std::floor(y0 + kEpsilon), clip.y1, clip.y2);
  b.w = clamp(std::ceil(x1 - kEpsilon), clip.x1, clip.x2) - b.x;
  b.h = clamp(std::ceil(y1 - kEpsilon), clip.y1, clip.y2) - b.y;
  if (ctx.gs.clip.empty()) b.w = b.h = 0;
  return b;
}

PixmanImage Solid(uint8_t a) {
  pixman_color_t c{0, 0, 0, uint16_t(a * 257)};
  return PixmanImage::adopt(pixman_image_create_solid_fill(&c));
}

uint8_t AlphaByte(CGFloat alpha) {
  return uint8_t(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255));
}

// The destination of one drawing: the context's own pixels, or a working
// copy of the part `box` in a form pixman can write (premultiplied, rows
// aligned), written back by commit().
class Target {
 public:
  Target(CGContext::Impl& ctx, const Box& box) : ctx_(ctx), box_(box) {
    if (ctx.direct) {
      image_ = ctx.direct;
      return;
    }
    ox_ = box.x, oy_ = box.y;
    const PixelLayout& l = ctx.layout;
    const size_t bytesPerPixel = size_t(l.bitsPerPixel / 8);
    const uint8_t* first = ctx.data + size_t(box.y) * ctx.bytesPerRow + size_t(box.x) * bytesPerPixel;
    premultiply_ = !l.pixman;
    format_ = premultiply_ ? PIXMAN_a8r8g8b8 : l.pixman;
    stride_ = premultiply_ ? size_t(box.w) * 4 : (size_t(box.w) * bytesPerPixel + 3) & ~size_t(3);
    scratch_ = AllocateImageBuffer(stride_ * size_t(box.h));
    if (!scratch_) return;
    if (premultiply_) {
      ConvertRows(l, first, ctx.bytesPerRow, box.w, box.h, nullptr, scratch_.get(), stride_);
      before_ = AllocateImageBuffer(stride_ * size_t(box.h));
      if (!before_) return;
      std::memcpy(before_.get(), scratch_.get(), stride_ * size_t(box.h));
    } else {
      for (int y = 0; y < box.h; ++y)
        std::memcpy(scratch_.get() + size_t(y) * stride_, first + size_t(y) * ctx.bytesPerRow,
                    size_t(box.w) * bytesPerPixel);
    }
    image_ = WrapBits(format_, box.w, box.h, scratch_.get(), stride_);
  }
  ~Target() {
    if (image_) pixman_image_set_clip_region32(image_.get(), nullptr);
  }

  pixman_image_t* image() const { return image_.get(); }
  int dx() const { return box_.x - ox_; }  // where the box starts in the target
  int dy() const { return box_.y - oy_; }

  // Limits the target's pixels to the context's clip.
  void clip() {
    Region r = ctx_.gs.clip;
    r.translate(-ox_, -oy_);
    pixman_image_set_clip_region32(image_.get(), r.get());
  }

  void commit() {
    if (!scratch_) return;
    const PixelLayout& l = ctx_.layout;
    const size_t bytesPerPixel = size_t(l.bitsPerPixel / 8);
    uint8_t* first = ctx_.data + size_t(box_.y) * ctx_.bytesPerRow + size_t(box_.x) * bytesPerPixel;
    for (int y = 0; y < box_.h; ++y) {
      uint8_t* out = first + size_t(y) * ctx_.bytesPerRow;
      const uint8_t* row = scratch_.get() + size_t(y) * stride_;
      if (!premultiply_) {
        std::memcpy(out, row, size_t(box_.w) * bytesPerPixel);
        continue;
      }
      // Only the pixels the drawing changed are written back: the trip
      // through premultiplied form is lossy for faint pixels.
      const auto* now = reinterpret_cast<const uint32_t*>(row);
      const auto* was = reinterpret_cast<const uint32_t*>(before_.get() + size_t(y) * stride_);
      for (int x = 0; x < box_.w; ++x, out += 4) {
        if (now[x] == was[x]) continue;
        uint32_t p = now[x];
        unsigned a = p >> 24;
        out[l.r] = UnpremultiplyComponent((p >> 16) & 0xFF, a);
        out[l.g] = UnpremultiplyComponent((p >> 8) & 0xFF, a);
        out[l.b] = UnpremultiplyComponent(p & 0xFF, a);
        out[l.a] = uint8_t(a);
      }
    }
  }

 private:
  CGContext::Impl& ctx_;
  Box box_;
  PixmanImage image_;
  int ox_ = 0, oy_ = 0;
  bool premultiply_ = false;
  pixman_format_code_t format_ = PIXMAN_a8r8g8b8;
  size_t stride_ = 0;
  ImageBuffer scratch_, before_;
};

// Plus darker, premultiplied: alpha = min(1, Sa + Da), and each colour
// max(0, alpha - (Sa - S) - (Da - D)). Opaque pixels give max(0, S + D - 1);
// a clear source leaves the destination as it is.
void PlusDarker(const uint32_t* src, uint32_t* dst, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t s = src[i], d = dst[i];
    int sa = int(s >> 24), da = int(d >> 24);
    int a = std::min(255, sa + da);
    uint32_t out = uint32_t(a) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
      int sc = int((s >> shift) & 0xFF), dc = int((d >> shift) & 0xFF);
      int c = std::clamp(a - (sa - sc) - (da - dc), 0, a);
      out |= uint32_t(c) << shift;
    }
    dst[i] = out;
  }
}

}  // namespace

}  // namespace cg

using namespace cg;

Box CGContext::Impl::bounds(const Quad& q) const {
  return BoundsOf(q, *this);
}

void CGContext::Impl::paint(const Quad& q, Paint& p, NSInteger operation) {
  if (!p.source || !Finite(q)) return;
  const Box box = BoundsOf(q, *this);
  if (box.empty()) return;
  const Operation& op = OperationFor(operation >= 0 ? operation : gs.operation);
  const int w = box.w, h = box.h;

  // The shape: coverage of the quad times the stencil and the clip's
  // coverage, where any of them is partial.
  PixmanImage shape;
  const bool aligned = PixelAligned(q);
  if (!aligned || p.stencil || gs.clipMask) {
    shape = NewImage(PIXMAN_a8, w, h);
    if (!shape) return;
    if (aligned) {
      PixmanImage opaque = Solid(255);
      pixman_image_composite32(PIXMAN_OP_SRC, opaque.get(), nullptr, shape.get(), 0, 0, 0, 0, 0, 0, w, h);
    } else {
      QuadCoverage(q, box, shape.get(), gs.antialias);
    }
    if (p.stencil)
      pixman_image_composite32(PIXMAN_OP_IN_REVERSE, p.stencil.get(), nullptr, shape.get(), box.x, box.y, 0,
                               0, 0, 0, w, h);
    if (gs.clipMask)
      pixman_image_composite32(PIXMAN_OP_IN_REVERSE, gs.clipMask.get(), nullptr, shape.get(), box.x, box.y, 0,
                               0, 0, 0, w, h);
  }
  const uint8_t alpha = AlphaByte(p.alpha);
  PixmanImage alphaMask = alpha < 255 ? Solid(alpha) : nullptr;

  Target t(*this, box);  // refused by the decoded-byte limit: nothing is painted
  if (!t.image()) return;
  pixman_image_t* dst = t.image();
  const int dx = t.dx(), dy = t.dy();

  if (op.plusDarker) {
    PixmanImage s = NewImage(PIXMAN_a8r8g8b8, w, h), d = NewImage(PIXMAN_a8r8g8b8, w, h);
    if (!s || !d) return;
    if (shape && alphaMask)
      pixman_image_composite32(PIXMAN_OP_IN_REVERSE, alphaMask.get(), nullptr, shape.get(), 0, 0, 0, 0, 0, 0,
                               w, h);
    pixman_image_t* mask = shape ? shape.get() : alphaMask.get();
    pixman_image_composite32(PIXMAN_OP_SRC, p.source.get(), mask, s.get(), box.x, box.y, 0, 0, 0, 0, w, h);
    pixman_image_composite32(PIXMAN_OP_SRC, dst, nullptr, d.get(), dx, dy, 0, 0, 0, 0, w, h);
    for (int y = 0; y < h; ++y) {
      auto* srow =
          reinterpret_cast<const uint32_t*>(reinterpret_cast<uint8_t*>(pixman_image_get_data(s.get())) +
                                            size_t(y) * size_t(pixman_image_get_stride(s.get())));
      auto* drow = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixman_image_get_data(d.get())) +
                                               size_t(y) * size_t(pixman_image_get_stride(d.get())));
      PlusDarker(srow, drow, size_t(w));
    }
    t.clip();
    pixman_image_composite32(PIXMAN_OP_SRC, d.get(), nullptr, dst, 0, 0, 0, 0, dx, dy, w, h);
  } else if (!shape) {
    t.clip();
    pixman_image_composite32(op.op, p.source.get(), alphaMask.get(), dst, box.x, box.y, 0, 0, dx, dy, w, h);
  } else if (op.bounded) {
    if (alphaMask)
      pixman_image_composite32(PIXMAN_OP_IN_REVERSE, alphaMask.get(), nullptr, shape.get(), 0, 0, 0, 0, 0, 0,
                               w, h);
    t.clip();
    pixman_image_composite32(op.op, p.source.get(), shape.get(), dst, box.x, box.y, 0, 0, dx, dy, w, h);
  } else {
    PixmanImage whole = NewImage(PIXMAN_a8r8g8b8, w, h);
    if (!whole) return;
    pixman_image_composite32(PIXMAN_OP_SRC, dst, nullptr, whole.get(), dx, dy, 0, 0, 0, 0, w, h);
    pixman_image_composite32(op.op, p.source.get(), alphaMask.get(), whole.get(), box.x, box.y, 0, 0, 0, 0, w,
                             h);
    t.clip();
    // dst = dst x (1 - shape) + whole x shape
    pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, shape.get(), nullptr, dst, 0, 0, 0, 0, dx, dy, w, h);
    pixman_image_composite32(PIXMAN_OP_ADD, whole.get(), shape.get(), dst, 0, 0, 0, 0, dx, dy, w, h);
  }
  t.commit();
}
