// Image to picture: Cocoa draws the image into the bitmap context behind a
// fresh host picture; the mask picture is written pixel by pixel.
#include <picture/ImageToPicture.h>

#include <picture/PictureEditor.h>
#include <plugin/Geometry.h>
#include <plugin/Glue.h>
#include <plugin/HostRef.h>

#include <AppKit/NSColor.h>
#include <AppKit/NSGraphics.h>
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSImage.h>
#include <AppKit/NSImageRep.h>
#include <CoreGraphics/CGBitmapContext.h>
#include <Foundation/NSArray.h>
#include <support/Ref.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>

namespace {

constexpr double kAlphaPictureVersion = 2011.04;
constexpr std::int32_t kLargestMaskSide = 32767;

using PictureConstructorFn = void (*)(REALobject picture, RBInteger width, RBInteger height);

struct PixelRect {
  std::int32_t x, y, w, h;
};

// The image's size in points, truncated, taken as pixels.
struct WholeSize {
  std::int32_t w, h;
};
std::optional<WholeSize> ValidSize(NSImage* image) {
  if (!image || !image->isValid()) return std::nullopt;
  const NSSize size = image->size();
  const std::optional<std::int32_t> w = PixelCount(size.width), h = PixelCount(size.height);
  if (!w || !h) return std::nullopt;
  return WholeSize{*w, *h};
}

// The rectangle rules: nothing negative, 0 for the whole width or height,
// cut to the image; nothing when the image is invalid or the rectangle empty.
std::optional<PixelRect> ClipRect(NSImage* image, std::int32_t x, std::int32_t y, std::int32_t w,
                                  std::int32_t h) {
  if (!image || x < 0 || y < 0 || w < 0 || h < 0) return std::nullopt;
  const std::optional<WholeSize> size = ValidSize(image);
  if (!size) return std::nullopt;
  if (w == 0) w = size->w;
  if (h == 0) h = size->h;
  if (size->w <= 0 || size->h <= 0) return std::nullopt;
  // In 64 bits: x + w may pass the 32-bit range.
  if (std::int64_t(x) + w > size->w) w = size->w - x;
  if (std::int64_t(y) + h > size->h) h = size->h - y;
  if (w <= 0 || h <= 0) return std::nullopt;
  return PixelRect{x, y, w, h};
}

// Makes a graphics context on the port current for `draw`, in a saved
// graphics state; the context that was current before comes back on every
// path. False when no graphics context could be made.
template <class Draw>
bool DrawInto(CGContextRef port, Draw draw) {
  NSRef<NSGraphicsContext> previous = NSRef<NSGraphicsContext>::retain(NSGraphicsContext::currentContext());
  const support::ScopeExit setBack([&] { NSGraphicsContext::setCurrentContext(previous.get()); });
  NSGraphicsContext* context = NSGraphicsContext::graphicsContextWithGraphicsPort(port, false);
  if (!context) return false;
  NSGraphicsContext::setCurrentContext(context);
  {
    context->saveGraphicsState();
    const support::ScopeExit restore([context] { context->restoreGraphicsState(); });
    draw();
  }
  context->flushGraphics();
  return true;
}

HostObjectRef NewAlphaPicture(std::int32_t w, std::int32_t h) {
  HostObjectRef picture = HostObjectRef::adopt(REALnewInstance("Picture"));
  if (!picture) return {};
  auto construct = reinterpret_cast<PictureConstructorFn>(
      REALLoadObjectMethod(picture.get(), "Constructor(width as integer, height as integer)"));
  if (!construct) return {};
  construct(picture.get(), w, h);
  return picture;
}

}  // namespace

bool DrawIntoCGContextAtRectInternal(NSImage* image, CGContextRef context, double x, double y, double w,
                                     double h, double sx, double sy, double sw, double sh,
                                     NSUInteger operation, double fraction, NSColor* background) {
  const NSCompositingOperation op = background ? NSCompositingOperation{NSCompositeSourceOver} : operation;
  return DrawInto(context, [&] {
    if (background) {
      background->set();
      NSRectFill(NarrowRect(x, y, w, h));
    }
    image->drawInRect(NarrowRect(x, y, w, h), NarrowRect(sx, sy, sw, sh), op, static_cast<CGFloat>(fraction));
  });
}

REALpicture NSImageCopyPictureRectAlpha(NSImage* image, std::int32_t x, std::int32_t y, std::int32_t w,
                                        std::int32_t h) {
  const std::optional<PixelRect> r = ClipRect(image, x, y, w, h);
  if (!r || rbversion < kAlphaPictureVersion) return nullptr;
  HostObjectRef picture = NewAlphaPicture(r->w, r->h);
  if (!picture) return nullptr;
  {
    // In the plain form: a console picture names no bitmap context.
    const PictureLock locked = PictureLock::Plain(picture.get());
    if (!locked.bitmapContext()) return nullptr;
    const bool drawn = DrawInto(locked.bitmapContext(), [&] {
      image->drawInRect(NarrowRect(0, 0, r->w, r->h), NarrowRect(r->x, r->y, r->w, r->h), NSCompositeCopy,
                        1.0f);
    });
    if (!drawn) return nullptr;
  }
  REALPictureClearCache(picture.get());
  return picture.release();
}

REALpicture NSImageCopyPictureRect(NSImage* image, std::int32_t x, std::int32_t y, std::int32_t w,
                                   std::int32_t h, NSColor* background) {
  const std::optional<PixelRect> r = ClipRect(image, x, y, w, h);
  if (!r) return nullptr;
  HostObjectRef picture = HostObjectRef::adopt(REALNewPicture(r->w, r->h, 32));
  if (!picture) return nullptr;
  {
    const PictureLock locked = PictureLock::Plain(picture.get());
    if (!locked.bitmapContext()) return nullptr;
    if (!DrawIntoCGContextAtRectInternal(image, locked.bitmapContext(), 0, 0, r->w, r->h, r->x, r->y, r->w,
                                         r->h, NSCompositeCopy, 1.0, background))
      return nullptr;
  }
  REALPictureClearCache(picture.get());
  return picture.release();
}

namespace {

using AlphaBuffer = std::unique_ptr<std::uint8_t, decltype(&std::free)>;

// The image's coverage at w x h pixels, one byte a pixel, rows from the top;
// null when it cannot be drawn.
AlphaBuffer AlphaOf(NSImage* image, std::int32_t w, std::int32_t h) {
  AlphaBuffer alpha(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(w) * h, 1)), &std::free);
  if (!alpha) return alpha;
  // An alpha-only context takes no colour space (Core Graphics refuses one).
  NSRef<CGContext> context =
      NSRef<CGContext>::adopt(CGBitmapContextCreate(alpha.get(), w, h, 8, w, nullptr, kCGImageAlphaOnly));
  if (!context) return AlphaBuffer(nullptr, &std::free);
  const bool drawn = DrawInto(context.get(), [&] {
    image->drawInRect(NarrowRect(0, 0, w, h), NarrowRect(0, 0, w, h), NSCompositeCopy, 1.0f);
  });
  if (!drawn) return AlphaBuffer(nullptr, &std::free);
  return alpha;
}

// The size of the image's mask, when it can have one.
std::optional<WholeSize> MaskSize(NSImage* image) {
  const std::optional<WholeSize> size = ValidSize(image);
  if (!size || size->w < 1 || size->h < 1) return std::nullopt;
  // A host picture has at most kLargestMaskSide pixels a side: checked
  // before the alpha buffer is taken and drawn into.
  if (size->w > kLargestMaskSide || size->h > kLargestMaskSide) return std::nullopt;
  return size;
}

// A mask picture of the coverage: black opaque, white transparent.
REALpicture MaskOfAlpha(const std::uint8_t* alpha, std::int32_t w, std::int32_t h) {
  PictureWriter writer;
  {
    HostObjectRef mask = HostObjectRef::adopt(REALNewPicture(w, h, 32));
    if (!mask || !writer.Open(mask.get())) return nullptr;
  }  // the writer holds its own reference
  // The writer's picture is the size it was made with; guard anyway.
  const std::int32_t rows = std::min(h, writer.height());
  const std::int32_t columns = std::min(w, writer.width());
  for (std::int32_t r = 0; r < rows; ++r) {
    writer.MoveToRow(r);
    std::uint32_t* out = writer.Row();
    const std::uint8_t* in = alpha + static_cast<std::size_t>(r) * w;
    for (std::int32_t c = 0; c < columns; ++c)
      out[c] = OpaqueGreyPixel(static_cast<std::uint8_t>(255 - in[c]), writer.format());
  }
  return writer.HandOver();
}

// Divides the coverage out of an opaque picture the image was drawn into,
// which holds colour times coverage, and leaves every pixel opaque: where a
// mask carries the coverage the colour must not carry it a second time.
// False when the picture cannot be written.
bool UnpremultiplyByAlpha(REALpicture picture, const std::uint8_t* alpha, std::int32_t w, std::int32_t h) {
  PictureWriter writer;
  if (!writer.Open(picture)) return false;
  const std::int32_t rows = std::min(h, writer.height());
  const std::int32_t columns = std::min(w, writer.width());
  auto straight = [](unsigned v, unsigned a) {
    return a ? static_cast<std::uint8_t>(std::min(255u, (v * 255u + a / 2) / a)) : std::uint8_t{0};
  };
  for (std::int32_t r = 0; r < rows; ++r) {
    writer.MoveToRow(r);
    std::uint32_t* px = writer.Row();
    const std::uint8_t* in = alpha + static_cast<std::size_t>(r) * w;
    for (std::int32_t c = 0; c < columns; ++c) {
      const unsigned a = in[c];
      const PixelRGB p = SplitPixel(px[c], writer.format());
      px[c] = OpaquePixel({straight(p.r, a), straight(p.g, a), straight(p.b, a)}, writer.format());
    }
  }
  return true;
}

}  // namespace

REALpicture NSImageCopyPictureMask(NSImage* image) {
  const std::optional<WholeSize> size = MaskSize(image);
  if (!size) return nullptr;
  const AlphaBuffer alpha = AlphaOf(image, size->w, size->h);
  if (!alpha) return nullptr;
  return MaskOfAlpha(alpha.get(), size->w, size->h);
}

REALpicture NSImageCopyPictureWithMask(NSImage* image) {
  bool anyAlpha = false;
  if (image)
    if (NSArray* reps = image->representations())
      for (NSUInteger i = 0; i < reps->count() && !anyAlpha; ++i)
        anyAlpha = static_cast<NSImageRep*>(reps->objectAtIndex(i))->hasAlpha();
  if (!anyAlpha) return NSImageCopyPictureRect(image, 0, 0, 0, 0, nullptr);

  const std::optional<WholeSize> size = MaskSize(image);
  if (!size) return nullptr;
  const AlphaBuffer alpha = AlphaOf(image, size->w, size->h);
  if (!alpha) return nullptr;
  HostObjectRef mask = HostObjectRef::adopt(MaskOfAlpha(alpha.get(), size->w, size->h));
  if (!mask) return nullptr;
  HostObjectRef copy = HostObjectRef::adopt(NSImageCopyPictureRect(image, 0, 0, 0, 0, nullptr));
  if (!copy) return nullptr;
  const std::int32_t width = IntProperty(copy.get(), "Width");
  const std::int32_t height = IntProperty(copy.get(), "Height");
  if (width < 1 || height < 1) return nullptr;
  if (!UnpremultiplyByAlpha(copy.get(), alpha.get(), size->w, size->h)) return nullptr;
  HostObjectRef copyMask = HostObjectRef::adopt(REALGetPictureMask(copy.get(), true));
  if (!copyMask) return nullptr;
  if (!GraphicsDrawPicture(copyMask.get(), mask.get(), 0, 0, width, height, 0, 0, width, height))
    return nullptr;
  return copy.release();
}
