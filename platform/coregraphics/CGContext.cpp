// The graphics state calls and the drawing calls of a context. The pixels
// and their layout belong to the bitmap context (CGBitmapContext.cpp); the
// painting itself to the engine (Render.cpp).
#include <CoreGraphics/CGContext.h>

#include "coregraphics/ClipMask.h"
#include "coregraphics/ColorTransform.h"
#include "coregraphics/Compositing.h"
#include "coregraphics/ContextImpl.h"
#include "coregraphics/ImagePixels.h"
#include "coregraphics/Reduce.h"
#include "coregraphics/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using cg::DevicePoint;
using cg::I;
using cg::PixmanImage;
using cg::Quad;

namespace {

void SetUpCGContext(Class cls) {
  QRXRegisterCFTypeID(cls, kQRXTypeIDCGContext);
}

// An affine map in double precision: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine of(const CGAffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }
  // this, then `then`.
  Affine followedBy(const Affine& t) const {
    return {a * t.a + b * t.c, a * t.b + b * t.d,          c * t.a + d * t.c,
            c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
  }
  bool invert(Affine* out) const {
    double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return false;
    Affine r{d / det, -b / det, -c / det, a / det, 0, 0};
    r.tx = -(tx * r.a + ty * r.c);
    r.ty = -(tx * r.b + ty * r.d);
    *out = r;
    return true;
  }
  DevicePoint apply(double x, double y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
};

// A colour or alpha value made safe: NaN counts as 0.
double Unit(double v) {
  return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
}

uint16_t Channel(double v) {
  return uint16_t(std::lround(Unit(v) * 255) * 257);
}

// The fill colour, premultiplied, with the global alpha folded in.
PixmanImage FillSource(const cg::GState& gs) {
  double a = Unit(gs.fill[3]) * Unit(gs.alpha);
  pixman_color_t c{Channel(Unit(gs.fill[0]) * a), Channel(Unit(gs.fill[1]) * a),
                   Channel(Unit(gs.fill[2]) * a), Channel(a)};
  return PixmanImage::adopt(pixman_image_create_solid_fill(&c));
}

// How pixman samples an image under a transform that the resampler does
// not take (a rotation or a skew), or what is left after it: nearest for a
// plain copy or with interpolation off; a box over the whole footprint for
// reductions; bilinear otherwise.
void SetFilter(pixman_image_t* image, const Affine& m, bool interpolate) {
  const bool translation =
      m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.tx == std::round(m.tx) && m.ty == std::round(m.ty);
  if (translation || !interpolate) {
    pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
    return;
  }
  const double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);  // image pixels per device pixel
  if (sx > 1.001 || sy > 1.001) {
    int n = 0;
    auto kernel = [](double s) { return s > 1.001 ? PIXMAN_KERNEL_IMPULSE : PIXMAN_KERNEL_LINEAR; };
    auto sample = [](double s) { return s > 1.001 ? PIXMAN_KERNEL_BOX : PIXMAN_KERNEL_IMPULSE; };
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &n, cg::ToFixed(std::max(sx, 1.0)), cg::ToFixed(std::max(sy, 1.0)), kernel(sx), kernel(sy),
        sample(sx), sample(sy), 4, 4);
    if (params) {
      pixman_image_set_filter(image, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
      std::free(params);
      return;
    }
  }
  pixman_image_set_filter(image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
}

// A reduction along an axis of the device: the resampler filters it over
// the whole footprint, Lanczos-3 at high and medium quality, a tent below.
// `m` then becomes the plain placement of the result; false leaves both
// alone (nothing is reduced, or the memory could not be had).
bool ResampleReduction(CGContext::Impl& c, const Quad& q, CGInterpolationQuality quality, PixmanImage& source,
                       Affine& m) {
  if (m.b != 0 || m.c != 0 || (std::fabs(m.a) <= 1.001 && std::fabs(m.d) <= 1.001)) return false;
  const cg::Box box = c.bounds(q);
  if (box.empty()) return false;
  const auto kernel = quality == kCGInterpolationHigh || quality == kCGInterpolationMedium
                          ? cg::ResampleKernel::Lanczos3
                          : cg::ResampleKernel::Linear;
  // Device pixel box.x + i has its centre at box.x + i + 0.5.
  PixmanImage reduced =
      cg::Resample(source.get(), box.w, box.h, {m.a, m.a * box.x + m.tx}, {m.d, m.d * box.y + m.ty}, kernel);
  if (!reduced) return false;
  source = std::move(reduced);
  m = Affine{1, 0, 0, 1, -double(box.x), -double(box.y)};
  return true;
}

// Draws the part (u0, v0, sw, sh) of the image (pixels, rows from the top)
// into the user-space rectangle.
// Whether the part (u0, v0, sw, sh) lands pixel for pixel on whole device
// pixels: no scale, no turn, a whole-pixel offset.
bool PixelForPixel(const Affine& fromDevice, double u0, double v0, double sw, double sh) {
  const auto whole = [](double v) { return v == std::floor(v); };
  return fromDevice.a == 1 && fromDevice.d == 1 && fromDevice.b == 0 && fromDevice.c == 0 &&
         whole(fromDevice.tx) && whole(fromDevice.ty) && whole(u0) && whole(v0) && whole(sw) && whole(sh);
}

// Draws an image placed pixel for pixel whose drawing form would be a
// premultiplied copy: band by band of rows, each premultiplied into one
// small buffer, so that no copy of the whole image is made. Every device
// pixel is painted once from the same premultiplied value, as from the copy.
void DrawInBands(CGContext::Impl& c, CGImageRef image, const Affine& toDevice, const Affine& fromDevice,
                 int u0, int v0, int sw, int sh) {
  const size_t rowBytes = image->layout().width * 4;
  const int band = int(std::clamp<size_t>((size_t(1) << 20) / rowBytes, 8, size_t(sh)));
  const bool interpolate = c.gs.quality != kCGInterpolationNone && image->layout().shouldInterpolate;
  cg::ImageBuffer buffer;
  for (int y = v0; y < v0 + sh; y += band) {
    const int rows = std::min(band, v0 + sh - y);
    PixmanImage source = cg::PremultipliedRows(*image, y, rows, buffer);
    if (!source) return;
    Affine m = fromDevice;
    m.ty -= y;
    pixman_transform_t t;
    pixman_transform_init_translate(&t, pixman_int_to_fixed(int(m.tx)), pixman_int_to_fixed(int(m.ty)));
    pixman_image_set_transform(source.get(), &t);
    pixman_image_set_repeat(source.get(), PIXMAN_REPEAT_PAD);
    SetFilter(source.get(), m, interpolate);
    const Quad q{{toDevice.apply(u0, y), toDevice.apply(u0 + sw, y), toDevice.apply(u0 + sw, y + rows),
                  toDevice.apply(u0, y + rows)}};
    cg::Paint paint;
    paint.source = std::move(source);
    paint.alpha = c.gs.alpha;
    c.paint(q, paint);
  }
}

void DrawImagePart(CGContext::Impl& c, CGRect rect, CGImageRef image, double u0, double v0, double sw,
                   double sh) {
  if (sw <= 0 || sh <= 0) return;
  // image -> user -> device
  Affine toUser{rect.size.width / sw, 0, 0, -rect.size.height / sh, 0, 0};
  toUser.tx = rect.origin.x - u0 * toUser.a;
  toUser.ty = rect.origin.y + rect.size.height - v0 * toUser.d;
  const Affine toDevice = toUser.followedBy(Affine::of(c.userToDevice()));
  Affine fromDevice;
  if (!toDevice.invert(&fromDevice)) return;
  const std::shared_ptr<const CGImage::Pixels> converted = cg::PixelsForDrawing(*image, c);
  if (!converted && cg::FormIsAPendingCopy(*image) && PixelForPixel(fromDevice, u0, v0, sw, sh)) {
    DrawInBands(c, image, toDevice, fromDevice, int(u0), int(v0), int(sw), int(sh));
    return;
  }
  const CGImage::Pixels& pixels = converted ? *converted : image->pixels();
  if (!pixels.drawable()) return;
  Quad q{{toDevice.apply(u0, v0), toDevice.apply(u0 + sw, v0), toDevice.apply(u0 + sw, v0 + sh),
          toDevice.apply(u0, v0 + sh)}};

  // A whole-pixel part is drawn from a view of just that part, so that the
  // edges are extended from the part's own pixels.
  PixmanImage source;
  double ox = 0, oy = 0;
  if (u0 == std::floor(u0) && v0 == std::floor(v0) && sw == std::floor(sw) && sh == std::floor(sh)) {
    source = pixels.part(int(u0), int(v0), int(sw), int(sh));
    if (source) ox = u0, oy = v0;
  }
  if (!source) source = pixels.image();
  if (!source) return;
  Affine m = fromDevice;
  m.tx -= ox, m.ty -= oy;
  // An image that asks not to be interpolated is sampled as with
  // interpolation off.
  const bool interpolate = c.gs.quality != kCGInterpolationNone && image->layout().shouldInterpolate;
  if (interpolate && !ResampleReduction(c, q, c.gs.quality, source, m)) {
    // A large reduction under a rotation averages whole blocks first,
    // leaving pixman's box filter a factor of 2 to 4.
    const double su = std::hypot(m.a, m.c), sv = std::hypot(m.b, m.d);  // along the image's axes
    if ((m.b != 0 || m.c != 0) && (su >= 4 || sv >= 4)) {
      const int kx = int(std::clamp(std::floor(su / 2), 1.0, 4096.0));
      const int ky = int(std::clamp(std::floor(sv / 2), 1.0, 4096.0));
      if (PixmanImage reduced = cg::BoxReduce(source.get(), kx, ky)) {
        source = std::move(reduced);
        m.a /= kx, m.c /= kx, m.tx /= kx;
        m.b /= ky, m.d /= ky, m.ty /= ky;
      }
    }
  }
  pixman_f_transform_t f;
  pixman_f_transform_init_identity(&f);
  f.m[0][0] = m.a, f.m[0][1] = m.c, f.m[0][2] = m.tx;
  f.m[1][0] = m.b, f.m[1][1] = m.d, f.m[1][2] = m.ty;
  pixman_transform_t t;
  if (!pixman_transform_from_pixman_f_transform(&t, &f)) return;
  pixman_image_set_transform(source.get(), &t);
  pixman_image_set_repeat(source.get(), PIXMAN_REPEAT_PAD);
  SetFilter(source.get(), m, interpolate);

  cg::Paint paint;
  if (pixels.isAlpha() && image->layout().isMask) {
    paint.source = FillSource(c.gs);
    paint.stencil = std::move(source);
  } else {
    paint.source = std::move(source);
    paint.alpha = c.gs.alpha;
  }
  c.paint(q, paint);
}

}  // namespace

OBJC_CLASS_IMPL_SETUP(CGContext, SetUpCGContext)

CGContext::CGContext() = default;
CGContext::~CGContext() = default;

CGContext::Impl::~Impl() {
  direct.reset();
  if (ownsData)
    std::free(data);
  else if (releaseCallback)
    releaseCallback(releaseInfo, data);
}

CGAffineTransform CGContext::Impl::userToDevice() const {
  // Device space has y up from the bottom row; pixel rows count down from
  // the first row of memory.
  return CGAffineTransformConcat(gs.ctm, CGAffineTransform{1, 0, 0, -1, 0, CGFloat(height)});
}

Quad CGContext::Impl::quadOf(CGRect r) const {
  const double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + double(r.size.width),
               y1 = y0 + double(r.size.height);
  Affine m = Affine::of(gs.ctm).followedBy(Affine{1, 0, 0, -1, 0, double(height)});
  return Quad{{m.apply(x0, y0), m.apply(x1, y0), m.apply(x1, y1), m.apply(x0, y1)}};
}

CFTypeID CGContextGetTypeID() {
  return kQRXTypeIDCGContext;
}
CGContextRef CGContextRetain(CGContextRef c) {
  return objc_retain(c);
}
void CGContextRelease(CGContextRef c) {
  objc_release(c);
}

void CGContextSaveGState(CGContextRef c) {
  if (auto* i = I(c)) i->saved.push_back(i->gs);
}

void CGContextRestoreGState(CGContextRef c) {
  auto* i = I(c);
  if (!i || i->saved.empty()) return;
  i->gs = i->saved.back();
  i->saved.pop_back();
}

void CGContextConcatCTM(CGContextRef c, CGAffineTransform t) {
  if (auto* i = I(c)) i->gs.ctm = CGAffineTransformConcat(t, i->gs.ctm);
}
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty) {
  CGContextConcatCTM(c, CGAffineTransformMakeTranslation(tx, ty));
}
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy) {
  CGContextConcatCTM(c, CGAffineTransformMakeScale(sx, sy));
}
void CGContextRotateCTM(CGContextRef c, CGFloat angle) {
  CGContextConcatCTM(c, CGAffineTransformMakeRotation(angle));
}
CGAffineTransform CGContextGetCTM(CGContextRef c) {
  auto* i = I(c);
  return i ? i->gs.ctm : CGAffineTransformIdentity;
}

void CGContextClipToRect(CGContextRef c, CGRect rect) {
  auto* i = I(c);
  if (!i) return;
  cg::ClipToQuad(*i, i->quadOf(CGRectStandardize(rect)));
}

CGRect CGContextGetClipBoundingBox(CGContextRef c) {
  auto* i = I(c);
  if (!i) return CGRectNull;
  if (i->gs.clip.empty()) return CGRectNull;
  pixman_box32_t b = i->gs.clip.extents();
  CGAffineTransform back = CGAffineTransformInvert(i->userToDevice());
  return CGRectApplyAffineTransform(
      CGRectMake(CGFloat(b.x1), CGFloat(b.y1), CGFloat(b.x2 - b.x1), CGFloat(b.y2 - b.y1)), back);
}

void CGContextSetRGBFillColor(CGContextRef c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
  auto* i = I(c);
  if (!i) return;
  i->gs.fill[0] = red, i->gs.fill[1] = green, i->gs.fill[2] = blue, i->gs.fill[3] = alpha;
}

void CGContextSetGrayFillColor(CGContextRef c, CGFloat gray, CGFloat alpha) {
  CGContextSetRGBFillColor(c, gray, gray, gray, alpha);
}

void CGContextSetFillColorWithColor(CGContextRef c, CGColorRef color) {
  if (!color) return;
  const std::vector<CGFloat>& k = color->components();
  switch (CGColorSpaceGetModel(color->colorSpace())) {
    case kCGColorSpaceModelRGB:
      CGContextSetRGBFillColor(c, k[0], k[1], k[2], k[3]);
      break;
    case kCGColorSpaceModelMonochrome:
      CGContextSetGrayFillColor(c, k[0], k[1]);
      break;
    default:
      break;
  }
}

void CGContextSetAlpha(CGContextRef c, CGFloat alpha) {
  if (auto* i = I(c)) i->gs.alpha = std::isnan(alpha) ? 1 : std::clamp(alpha, 0.0f, 1.0f);
}

void CGContextSetBlendMode(CGContextRef c, CGBlendMode mode) {
  if (auto* i = I(c)) i->gs.operation = cg::CompositingOperationForBlendMode(mode);
}

void QRXContextSetCompositingOperation(CGContextRef c, NSInteger operation) {
  if (auto* i = I(c)) i->gs.operation = operation;
}

bool QRXContextReceivedConvertedColour(CGContextRef c) {
  auto* i = I(c);
  return i && i->receivedConvertedColour;
}

NSInteger QRXContextGetCompositingOperation(CGContextRef c) {
  auto* i = I(c);
  return i ? i->gs.operation : cg::kSourceOver;
}

void CGContextSetInterpolationQuality(CGContextRef c, CGInterpolationQuality quality) {
  if (auto* i = I(c)) i->gs.quality = quality;
}

CGInterpolationQuality CGContextGetInterpolationQuality(CGContextRef c) {
  auto* i = I(c);
  return i ? i->gs.quality : kCGInterpolationDefault;
}

void CGContextSetShouldAntialias(CGContextRef c, bool shouldAntialias) {
  if (auto* i = I(c)) i->gs.antialias = shouldAntialias;
}

void CGContextFillRect(CGContextRef c, CGRect rect) {
  auto* i = I(c);
  if (!i) return;
  cg::Paint paint;
  paint.source = FillSource(i->gs);
  i->paint(i->quadOf(rect), paint);
}

void CGContextFillRects(CGContextRef c, const CGRect* rects, size_t count) {
  if (!rects) return;
  for (size_t k = 0; k < count; ++k)
    CGContextFillRect(c, rects[k]);
}

void CGContextClearRect(CGContextRef c, CGRect rect) {
  auto* i = I(c);
  if (!i) return;
  cg::Paint paint;
  pixman_color_t clear{0, 0, 0, 0};
  paint.source = PixmanImage::adopt(pixman_image_create_solid_fill(&clear));
  i->paint(i->quadOf(rect), paint, /* clear */ 0);
}

void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image) {
  auto* i = I(c);
  if (!i || !image) return;
  DrawImagePart(*i, rect, image, 0, 0, double(image->layout().width), double(image->layout().height));
}

void QRXContextDrawImageFromRect(CGContextRef c, CGRect rect, CGImageRef image, CGRect source) {
  auto* i = I(c);
  if (!i || !image) return;
  const double w = double(image->layout().width), h = double(image->layout().height);
  double sx = source.origin.x, sy = source.origin.y, sw = source.size.width, sh = source.size.height;
  if (!(sw > 0 && sh > 0)) return;
  // Cut the source to the image and the destination in proportion.
  const double cx0 = std::max(sx, 0.0), cy0 = std::max(sy, 0.0);
  const double cx1 = std::min(sx + sw, w), cy1 = std::min(sy + sh, h);
  if (!(cx1 > cx0 && cy1 > cy0)) return;
  const double kx = double(rect.size.width) / sw, ky = double(rect.size.height) / sh;
  CGRect dst = CGRectMake(CGFloat(rect.origin.x + (cx0 - sx) * kx), CGFloat(rect.origin.y + (cy0 - sy) * ky),
                          CGFloat((cx1 - cx0) * kx), CGFloat((cy1 - cy0) * ky));
  // The source has y up from the bottom row; the image's rows run down.
  DrawImagePart(*i, dst, image, cx0, h - cy1, cx1 - cx0, cy1 - cy0);
}

void CGContextFlush(CGContextRef) {}
void CGContextSynchronize(CGContextRef) {}
