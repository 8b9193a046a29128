// Draw-time colour conversion. The converted copy is always 32-bit
// (x8r8g8b8 for opaque images, premultiplied a8r8g8b8 otherwise). The
// transform reads an 8-bit RGB image's own bytes, with or without alpha,
// or else its drawing form, in one pass where it knows the byte order;
// anything else is first written out as a8r8g8b8 and converted in place.
#include "coregraphics/ColorTransform.h"

#include "colour/Profile.h"
#include "colour/Transform.h"

#include <atomic>
#include <climits>

namespace cg {

namespace {

struct Converted {
  colour::Profile::Id destination{};
  // Its memory is handed on to the next copy of about the same size once
  // nothing draws from this one any more (the last holder lets it go).
  CGImage::Pixels pixels;
};

bool Opaque(const CGImage& image) {
  const CGImageAlphaInfo alpha = image.layout().bitmapInfo & kCGBitmapAlphaInfoMask;
  return alpha == kCGImageAlphaNone || alpha == kCGImageAlphaNoneSkipFirst ||
         alpha == kCGImageAlphaNoneSkipLast;
}

// The lcms2 format of opaque pixels in a pixman format (x86 is
// little-endian, so x8r8g8b8 is B, G, R, X in memory); 0 for a format lcms2
// is not given.
uint32_t OpaqueFormat(pixman_format_code_t format) {
  switch (format) {
    case PIXMAN_a8r8g8b8:
    case PIXMAN_x8r8g8b8:
      return TYPE_BGRA_8;
    case PIXMAN_a8b8g8r8:
    case PIXMAN_x8b8g8r8:
      return TYPE_RGBA_8;
    case PIXMAN_b8g8r8a8:
    case PIXMAN_b8g8r8x8:
      return TYPE_ARGB_8;
    case PIXMAN_r8g8b8a8:
    case PIXMAN_r8g8b8x8:
      return TYPE_ABGR_8;
    case PIXMAN_r8g8b8:
      return TYPE_BGR_8;
    case PIXMAN_b8g8r8:
      return TYPE_RGB_8;
    default:
      return 0;
  }
}

// How the transform can read an 8-bit RGB image's own bytes as they are
// (no decode array): their lcms2 format (0 when it cannot) and, with
// alpha, whether the colour is premultiplied.
struct Stored {
  uint32_t format = 0;
  bool premultiplied = false;
};
Stored StoredFormat(const CGImage& image) {
  if (!image.layout().decode.empty()) return {};
  const PixelLayout l = LayoutOf(&image);
  if (l.model != PixelLayout::Model::rgb || l.bitsPerComponent != 8) return {};
  struct Row {
    int r, g, b, a, bits;
    uint32_t format;
  };
  // A skipped byte reads as alpha: the copy of an opaque image ignores it.
  static constexpr Row kRows[] = {
      {0, 1, 2, -1, 24, TYPE_RGB_8},  {2, 1, 0, -1, 24, TYPE_BGR_8},  {0, 1, 2, -1, 32, TYPE_RGBA_8},
      {1, 2, 3, -1, 32, TYPE_ARGB_8}, {2, 1, 0, -1, 32, TYPE_BGRA_8}, {3, 2, 1, -1, 32, TYPE_ABGR_8},
      {0, 1, 2, 3, 32, TYPE_RGBA_8},  {1, 2, 3, 0, 32, TYPE_ARGB_8},  {2, 1, 0, 3, 32, TYPE_BGRA_8},
      {3, 2, 1, 0, 32, TYPE_ABGR_8},
  };
  for (const Row& k : kRows)
    if (k.r == l.r && k.g == l.g && k.b == l.b && k.a == l.a && k.bits == l.bitsPerPixel)
      return {k.format, l.a >= 0 && l.premultiplied};
  return {};
}

// The profile pixels of `space` are converted through, in RGB form.
colour::ProfileRef RGBProfileOf(const CGColorSpace* space) {
  if (!space) return nullptr;
  const colour::ProfileRef& p = space->drawingProfile();
  if (!p || p->model() == colour::Model::cmyk) return nullptr;
  return p->asRGB();
}

// Null when the conversion cannot be made; `refused` then says whether the
// decoded-byte limit refused its copy.
std::unique_ptr<Converted> Convert(const CGImage& image, const colour::Profile& src,
                                   const colour::Profile& dst, bool& refused) {
  const bool opaque = Opaque(image);
  const int w = int(image.layout().width), h = int(image.layout().height);
  const size_t stride = size_t(w) * 4;
  if (stride > size_t(INT_MAX) || size_t(h) > SIZE_MAX / stride) return nullptr;
  refused = !support::fitsDecodedBytes(stride * size_t(h));
  if (refused) return nullptr;
  auto out = std::make_unique<Converted>();
  out->pixels.owned = AllocateImageBuffer(stride * size_t(h));
  if (!out->pixels.owned) return nullptr;
  uint8_t* bits = out->pixels.owned.get();

  // 8-bit RGB is read where it is stored: the image's drawing form is
  // never made for an image only drawn into other spaces, and straight
  // alpha is converted before it is multiplied in, never divided out.
  // Other opaque pixels are read from the drawing form when lcms2 knows
  // its byte order, premultiplied a8r8g8b8 as it is; anything else (grey,
  // a palette, other alpha) is written out as a8r8g8b8 by pixman first and
  // converted in place.
  using Input = colour::Transform::Input;
  const Stored own = StoredFormat(image);
  CGImage::Pixels stored;
  uint32_t direct = own.format;
  Input input = own.premultiplied || opaque ? Input::premultiplied : Input::straight;
  if (direct) {
    stored.bits = static_cast<const uint8_t*>(image.dataProvider()->bytes());
    stored.stride = image.layout().bytesPerRow;
  }
  const CGImage::Pixels& from = direct ? stored : image.pixels();
  if (!direct) {
    if (!from.drawable() || from.isAlpha()) return nullptr;
    direct = opaque ? OpaqueFormat(from.format) : from.format == PIXMAN_a8r8g8b8 ? TYPE_BGRA_8 : 0;
    input = Input::premultiplied;
  }
  colour::TransformRef transform = colour::transformFor(src, dst, direct ? direct : TYPE_BGRA_8, TYPE_BGRA_8);
  if (!transform) return nullptr;
  std::atomic<bool> failed{false};
  colour::forEachBand(uint32_t(w), uint32_t(h), [&](uint32_t y0, uint32_t y1) {
    uint8_t* rows = bits + size_t(y0) * stride;
    const uint32_t count = y1 - y0;
    if (direct) {
      const uint8_t* source = from.bits + size_t(y0) * from.stride;
      if (opaque)
        transform->rows(source, from.stride, rows, stride, uint32_t(w), count);
      else
        transform->premultipliedRows(source, from.stride, rows, stride, uint32_t(w), count, input);
      return;
    }
    // Each band its own pixman images: pixman notes state on an image as
    // it composites.
    PixmanImage source = from.image();
    PixmanImage copy = WrapBits(PIXMAN_a8r8g8b8, w, int(count), rows, stride);
    if (!source || !copy) {
      failed = true;
      return;
    }
    pixman_image_composite32(PIXMAN_OP_SRC, source.get(), nullptr, copy.get(), 0, int(y0), 0, 0, 0, 0, w,
                             int(count));
    if (opaque)
      transform->rows(rows, stride, rows, stride, uint32_t(w), count);
    else
      transform->premultipliedRows(rows, stride, rows, stride, uint32_t(w), count, Input::premultiplied);
  });
  if (failed) return nullptr;

  out->destination = dst.id();
  out->pixels.format = opaque ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8;
  out->pixels.bits = bits;
  out->pixels.stride = stride;
  out->pixels.width = w;
  out->pixels.height = h;
  return out;
}

}  // namespace

std::shared_ptr<const CGImage::Pixels> PixelsInSpace(const CGImage& image, const CGColorSpace* destination) {
  if (image.layout().isMask || !image.colorSpace() || !destination) return nullptr;
  const colour::ProfileRef src = RGBProfileOf(image.colorSpace());
  const colour::ProfileRef dst = RGBProfileOf(destination);
  if (!src || !dst || src->sameAs(*dst)) return nullptr;

  CGImage::ConvertedSlot& slot = image.convertedSlot();
  // Held while converting, so that threads drawing the same image into the
  // same space convert it once.
  std::lock_guard lock(slot.mutex);
  if (auto kept = std::static_pointer_cast<const Converted>(slot.value);
      kept && kept->destination == dst->id())
    return std::shared_ptr<const CGImage::Pixels>(kept, &kept->pixels);
  bool refused = false;
  std::shared_ptr<const Converted> made = Convert(image, *src, *dst, refused);
  if (refused) {
    static const auto kRefused = std::make_shared<const CGImage::Pixels>();
    return kRefused;
  }
  if (!made) return nullptr;
  slot.value = made;
  return std::shared_ptr<const CGImage::Pixels>(made, &made->pixels);
}

std::shared_ptr<const CGImage::Pixels> PixelsForDrawing(const CGImage& image, CGContext::Impl& context) {
  std::shared_ptr<const CGImage::Pixels> converted = PixelsInSpace(image, context.space.get());
  if (converted && converted->drawable()) context.receivedConvertedColour = true;
  return converted;
}

}  // namespace cg
