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
#include "coregraphics/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace cg {

namespace {

constexpr double kEpsilon = 1.0 / 1024;

bool NearInteger(double v) {
  return std::fabs(v - std::round(v)) < kEpsilon;
}
bool Near(double a, double b) {
  return std::fabs(a - b) < kEpsilon;
}

bool Finite(const Quad& q) {
  for (const DevicePoint& p : q.p)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

// True when the quad's edges run along the axes.
bool AxisAligned(const Quad& q) {
  const DevicePoint* p = q.p;
  return (Near(p[0].y, p[1].y) && Near(p[2].y, p[3].y) && Near(p[1].x, p[2].x) && Near(p[3].x, p[0].x)) ||
         (Near(p[0].x, p[1].x) && Near(p[2].x, p[3].x) && Near(p[1].y, p[2].y) && Near(p[3].y, p[0].y));
}

// True when it is moreover made of whole pixels.
bool PixelAligned(const Quad& q) {
  for (const DevicePoint& p : q.p)
    if (!NearInteger(p.x) || !NearInteger(p.y)) return false;
  return AxisAligned(q);
}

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

PixmanImage NewImage(pixman_format_code_t format, int w, int h) {
  // pixman allocates (zeroed) memory of its own for null bits.
  return PixmanImage::adopt(pixman_image_create_bits(format, w, h, nullptr, 0));
}

PixmanImage Solid(uint8_t a) {
  pixman_color_t c{0, 0, 0, uint16_t(a * 257)};
  return PixmanImage::adopt(pixman_image_create_solid_fill(&c));
}

uint8_t AlphaByte(CGFloat alpha) {
  return uint8_t(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255));
}

// Coverage of a convex polygon, antialiased, added into an a8 image whose
// origin is device pixel (ox, oy).
using Polygon = std::vector<DevicePoint>;

Polygon ClipPolygon(Polygon poly, double x0, double y0, double x1, double y1) {
  // Sutherland-Hodgman against the four sides, so the fixed-point
  // coordinates below stay small.
  auto clipSide = [&poly](auto inside, auto intersect) {
    Polygon out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const DevicePoint& a = poly[i];
      const DevicePoint& b = poly[(i + 1) % poly.size()];
      bool ia = inside(a), ib = inside(b);
      if (ia) out.push_back(a);
      if (ia != ib) out.push_back(intersect(a, b));
    }
    poly = std::move(out);
  };
  auto atX = [](double x) {
    return [x](const DevicePoint& a, const DevicePoint& b) {
      return DevicePoint{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
    };
  };
  auto atY = [](double y) {
    return [y](const DevicePoint& a, const DevicePoint& b) {
      return DevicePoint{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
    };
  };
  clipSide([x0](const DevicePoint& p) { return p.x >= x0; }, atX(x0));
  clipSide([x1](const DevicePoint& p) { return p.x <= x1; }, atX(x1));
  clipSide([y0](const DevicePoint& p) { return p.y >= y0; }, atY(y0));
  clipSide([y1](const DevicePoint& p) { return p.y <= y1; }, atY(y1));
  return poly;
}

void Rasterize(const Quad& q, const Box& box, pixman_image_t* mask) {
  Polygon poly(std::begin(q.p), std::end(q.p));
  for (DevicePoint& p : poly)
    p.x -= box.x, p.y -= box.y;
  poly = ClipPolygon(std::move(poly), -1, -1, box.w + 1, box.h + 1);
  if (poly.size() < 3) return;
  std::vector<double> ys;
  for (const DevicePoint& p : poly)
    ys.push_back(p.y);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  auto line = [](const DevicePoint& a, const DevicePoint& b) {
    return pixman_line_fixed_t{{ToFixed(a.x), ToFixed(a.y)}, {ToFixed(b.x), ToFixed(b.y)}};
  };
  for (size_t band = 0; band + 1 < ys.size(); ++band) {
    double top = ys[band], bottom = ys[band + 1], mid = (top + bottom) / 2;
    // The two edges that cross the band: the polygon is convex.
    int left = -1, right = -1;
    double leftX = 0, rightX = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
      const DevicePoint& a = poly[i];
      const DevicePoint& b = poly[(i + 1) % poly.size()];
      if (a.y == b.y || mid < std::min(a.y, b.y) || mid > std::max(a.y, b.y)) continue;
      double x = a.x + (b.x - a.x) * (mid - a.y) / (b.y - a.y);
      if (left < 0 || x < leftX) left = int(i), leftX = x;
      if (right < 0 || x > rightX) right = int(i), rightX = x;
    }
    if (left < 0 || right < 0 || left == right) continue;
    pixman_trapezoid_t t;
    t.top = ToFixed(top);
    t.bottom = ToFixed(bottom);
    t.left = line(poly[size_t(left)], poly[(size_t(left) + 1) % poly.size()]);
    t.right = line(poly[size_t(right)], poly[(size_t(right) + 1) % poly.size()]);
    pixman_rasterize_trapezoid(mask, &t, 0, 0);
  }
}

// The exact coverage of an axis-aligned rectangle: the product of the parts
// of each column and each row that it covers.
void RectangleCoverage(const Quad& q, const Box& box, pixman_image_t* mask) {
  double x0 = q.p[0].x, x1 = x0, y0 = q.p[0].y, y1 = y0;
  for (const DevicePoint& p : q.p) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  auto part = [](double lo, double hi, int cell) {
    return std::clamp(std::min(hi, cell + 1.0) - std::max(lo, double(cell)), 0.0, 1.0);
  };
  std::vector<double> columns(size_t(box.w));
  for (int i = 0; i < box.w; ++i)
    columns[size_t(i)] = part(x0, x1, box.x + i);
  auto* bits = reinterpret_cast<uint8_t*>(pixman_image_get_data(mask));
  const size_t stride = size_t(pixman_image_get_stride(mask));
  for (int j = 0; j < box.h; ++j) {
    const double fy = part(y0, y1, box.y + j);
    uint8_t* row = bits + size_t(j) * stride;
    for (int i = 0; i < box.w; ++i)
      row[i] = uint8_t(std::lround(255 * fy * columns[size_t(i)]));
  }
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
    scratch_ = AllocateBuffer(stride_ * size_t(box.h));
    if (!scratch_) return;
    if (premultiply_) {
      ConvertRows(l, first, ctx.bytesPerRow, box.w, box.h, nullptr, scratch_.get(), stride_);
      before_ = AllocateBuffer(stride_ * size_t(box.h));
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
  Buffer scratch_, before_;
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

  // The shape: coverage of the quad times the stencil, where either is
  // partial.
  PixmanImage shape;
  const bool aligned = PixelAligned(q);
  if (!aligned || p.stencil) {
    shape = NewImage(PIXMAN_a8, w, h);
    if (!shape) return;
    if (aligned) {
      PixmanImage opaque = Solid(255);
      pixman_image_composite32(PIXMAN_OP_SRC, opaque.get(), nullptr, shape.get(), 0, 0, 0, 0, 0, 0, w, h);
    } else if (AxisAligned(q)) {
      RectangleCoverage(q, box, shape.get());
    } else {
      Rasterize(q, box, shape.get());
    }
    if (p.stencil)
      pixman_image_composite32(PIXMAN_OP_IN_REVERSE, p.stencil.get(), nullptr, shape.get(), box.x, box.y, 0,
                               0, 0, 0, w, h);
  }
  const uint8_t alpha = AlphaByte(p.alpha);
  PixmanImage alphaMask = alpha < 255 ? Solid(alpha) : nullptr;

  Target t(*this, box);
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
