// The two pixel stores of host pictures and their formats: making a bitmap
// context or a gd image for a picture, reading and writing one pixel in
// any format, and the image that drawing a desktop picture shows.
#include "pictures/PictureState.h"

#include "runtime/State.h"

#include <CoreGraphics/CGDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// The largest picture: the drawing engine's side limit, and 1 GiB of pixels.
constexpr std::int64_t kMaxSide = 32767;
constexpr std::int64_t kMaxPixelBytes = std::int64_t(1) << 30;

// Both products are taken in 64 bits: 32767 by 32767 by 4 bytes is 4294705156, too much for an
// int32. 16384 by 16384 comes to exactly 1 GiB and still passes.
bool SizeAllowed(std::int32_t width, std::int32_t height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
  return std::int64_t(width) * height * 4 <= kMaxPixelBytes;
}

bool Premultiplied(std::uint32_t format) {
  return format == kCGImageAlphaPremultipliedLast || format == kCGImageAlphaPremultipliedFirst;
}
bool AlphaFirst(std::uint32_t format) {
  return format == kCGImageAlphaPremultipliedFirst || format == kCGImageAlphaFirst ||
         format == kCGImageAlphaNoneSkipFirst;
}
bool Skipped(std::uint32_t format) {
  return format == kCGImageAlphaNoneSkipLast || format == kCGImageAlphaNoneSkipFirst;
}

// gd keeps 128 levels of transparency, 0 opaque to 127 clear.
std::uint8_t AlphaFromGd(std::uint32_t t) {
  // Rounds to nearest: t = 64 gives (16320 + 63) / 127 = 129, so alpha 126. The ends are exact, 0
  // to 255 and 127 to 0.
  return static_cast<std::uint8_t>(255 - (t * 255 + 63) / gdAlphaMax);
}
std::uint32_t GdFromAlpha(std::uint8_t a) {
  // The reverse mapping, also rounded: alpha 126 gives (129 * 127 + 127) / 255 = 64 again. Several
  // alphas share one gd level, so an alpha written to a gd picture may read back slightly
  // different.
  return (std::uint32_t(255 - a) * gdAlphaMax + 127) / 255;
}

// Size and format must be set before FillRect, which clips to the one and encodes the colour by
// the other. Zero bytes per row lets Core Graphics choose the stride, so rows must be found
// through PixelRow and not computed from the width.
bool MakeBitmap(PictureState& p, std::int32_t width, std::int32_t height, std::uint32_t format, RGBA fill) {
  if (!SizeAllowed(width, height)) return false;
  NSRef<CGColorSpace> rgb = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateDeviceRGB());
  // The default byte order keeps the bytes in memory in the order the alpha
  // info names them.
  p.context = NSRef<CGContext>::adopt(CGBitmapContextCreate(nullptr, static_cast<size_t>(width),
                                                            static_cast<size_t>(height), 8, 0, rgb.get(),
                                                            format | kCGBitmapByteOrderDefault));
  if (!p.context) return false;
  p.width = width;
  p.height = height;
  p.format = format;
  FillRect(p, 0, 0, width, height, fill);
  return true;
}

// gd starts a true colour image black, hence the white fill. Null from CreateTrueColor covers both
// a missing libgd and a failed allocation.
bool MakeGd(PictureState& p, std::int32_t width, std::int32_t height) {
  if (!SizeAllowed(width, height)) return false;
  p.gd.reset(gd::CreateTrueColor(width, height));
  if (!p.gd) return false;
  p.width = width;
  p.height = height;
  p.format = kGdFormat;
  FillRect(p, 0, 0, width, height, RGBA{255, 255, 255, 255});
  return true;
}

constexpr RGBA kWhite{255, 255, 255, 255};
constexpr RGBA kClear{0, 0, 0, 0};
constexpr RGBA kBlack{0, 0, 0, 255};

// Release callback of the data provider; it pairs with the malloc in MaskedImage and runs once
// nothing holds the provider any more.
void FreeBytes(void*, const void* data, size_t) {
  std::free(const_cast<void*>(data));
}

// The picture's colours with the mask's inverted red as their alpha, as a
// straight RGBA image.
CGImageRef MaskedImage(const PictureState& p, const PictureState& mask) {
  const auto rowBytes = static_cast<size_t>(p.width) * 4;
  auto* bytes = static_cast<std::uint8_t*>(std::malloc(rowBytes * static_cast<size_t>(p.height)));
  if (!bytes) return nullptr;
  for (std::int32_t y = 0; y < p.height; ++y) {
    const std::uint8_t* src = PixelRow(p, y);
    // The same y and x serve both pictures because MakeMaskPixels gives a mask its owner's size,
    // and Construct refuses to remake a mask.
    const std::uint8_t* m = PixelRow(mask, y);
    std::uint8_t* out = bytes + rowBytes * static_cast<size_t>(y);
    for (std::int32_t x = 0; x < p.width; ++x, src += 4, m += 4, out += 4) {
      RGBA c = ReadPixel(src, p.format);
      // Red 0 in the mask gives coverage 255, fully shown; red 255 gives 0, fully hidden.
      const unsigned coverage = 255u - ReadPixel(m, mask.format).r;
      out[0] = c.r;
      out[1] = c.g;
      out[2] = c.b;
      // Multiplies the two alphas with rounding: c.a 128 under mask red 127 (coverage 128) gives
      // (16384 + 127) / 255 = 64.
      out[3] = static_cast<std::uint8_t>((c.a * coverage + 127) / 255);
    }
  }
  NSRef<CGDataProvider> provider = NSRef<CGDataProvider>::adopt(
      CGDataProviderCreateWithData(nullptr, bytes, rowBytes * static_cast<size_t>(p.height), &FreeBytes));
  // Until a provider exists nobody else owns the bytes; afterwards FreeBytes alone may free them.
  if (!provider) {
    std::free(bytes);
    return nullptr;
  }
  NSRef<CGColorSpace> rgb = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateDeviceRGB());
  return CGImageCreate(static_cast<size_t>(p.width), static_cast<size_t>(p.height), 8, 32, rowBytes,
                       rgb.get(), kCGImageAlphaLast | kCGBitmapByteOrderDefault, provider.get(), nullptr,
                       /*shouldInterpolate=*/true, kCGRenderingIntentDefault);
}

}  // namespace

// Fills an empty PictureState with the store the configured kind of app uses. Outside desktop apps
// `alpha` has no effect and hasAlphaChannel is left as it was. On false the caller must discard
// `p`.
bool MakePixels(PictureState& p, std::int32_t width, std::int32_t height, bool alpha) {
  const Config& config = TheState().config;
  if (config.app != AppKind::Desktop) return MakeGd(p, width, height);
  const std::uint32_t format = alpha ? config.alphaPictureFormat : config.desktopPictureFormat;
  // Formats 1 to 6 are the Core Graphics alpha infos with four bytes per pixel, the size the code
  // here steps by. Alpha pictures are held to the two premultiplied ones.
  const bool usable = alpha ? Premultiplied(format) : format >= 1 && format <= 6;
  if (!usable) {
    TheState().ledger.fault("the configured picture format " + std::to_string(format) +
                            " is not one the host has");
    return false;
  }
  if (!MakeBitmap(p, width, height, format, alpha ? kClear : kWhite)) return false;
  p.hasAlphaChannel = alpha;
  return true;
}

// Taking the owner's size lets MaskedImage walk both pictures in step. Linking the mask to its
// owner is left to MaskOf.
bool MakeMaskPixels(PictureState& mask, const PictureState& owner) {
  // All black: a new mask leaves the picture as it looked.
  return MakeBitmap(mask, owner.width, owner.height, owner.format, kBlack);
}

// Right and bottom are exclusive, and a rectangle that is empty or wholly outside draws nothing.
// The colour is encoded once and copied. Callers changing a picture already in use must call
// PixelsChanged themselves.
void FillRect(PictureState& p, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
              RGBA colour) {
  std::uint8_t pixel[4];
  WritePixel(pixel, p.format, colour);
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, p.width);
  bottom = std::min(bottom, p.height);
  for (std::int32_t y = top; y < bottom; ++y) {
    std::uint8_t* row = PixelRow(p, y);
    for (std::int32_t x = left; x < right; ++x)
      std::memcpy(row + 4 * x, pixel, 4);
  }
}

// Does not check y, so callers keep it in [0, height). gd holds separate rows, while a bitmap is
// one block whose stride may exceed width * 4. The bytes are writable even through a const
// picture.
std::uint8_t* PixelRow(const PictureState& p, std::int32_t y) {
  if (p.gd) return reinterpret_cast<std::uint8_t*>(p.gd->tpixels[y]);
  return static_cast<std::uint8_t*>(CGBitmapContextGetData(p.context.get())) +
         CGBitmapContextGetBytesPerRow(p.context.get()) * static_cast<size_t>(y);
}

// Returns straight colour whatever the format, so that callers can compare or mix pixels of
// different stores.
RGBA ReadPixel(const std::uint8_t* px, std::uint32_t format) {
  if (format == kGdFormat) {
    std::uint32_t word;
    // gd pixels are native ints, so they are copied whole and split by shifts, which works in
    // either byte order.
    std::memcpy(&word, px, 4);
    return RGBA{static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
                static_cast<std::uint8_t>(word), AlphaFromGd((word >> 24) & gdAlphaMax)};
  }
  RGBA c = AlphaFirst(format) ? RGBA{px[1], px[2], px[3], px[0]} : RGBA{px[0], px[1], px[2], px[3]};
  if (Skipped(format)) c.a = 255;
  if (Premultiplied(format) && c.a < 255) {
    // Nothing of the colour survives at alpha 0, and undo would divide by zero.
    if (c.a == 0) return kClear;
    auto undo = [a = unsigned(c.a)](std::uint8_t v) {
      // With alpha 128 a stored 64 becomes (16320 + 64) / 128 = 128. The min catches stored
      // colours larger than their alpha, which would otherwise wrap in the cast.
      return static_cast<std::uint8_t>(std::min(255u, (v * 255u + a / 2) / a));
    };
    c = RGBA{undo(c.r), undo(c.g), undo(c.b), c.a};
  }
  return c;
}

// Takes straight colour, the counterpart of ReadPixel. Formats that skip alpha store 255 in the
// spare byte and keep the colour unscaled.
void WritePixel(std::uint8_t* px, std::uint32_t format, RGBA c) {
  if (format == kGdFormat) {
    const std::uint32_t word =
        (GdFromAlpha(c.a) << 24) | (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b;
    std::memcpy(px, &word, 4);
    return;
  }
  if (Skipped(format)) c.a = 255;
  if (Premultiplied(format)) {
    auto times = [a = unsigned(c.a)](std::uint8_t v) {
      // With alpha 128 a colour of 128 is stored as (16384 + 127) / 255 = 64, which ReadPixel
      // turns back into 128. Low alphas lose more of the colour.
      return static_cast<std::uint8_t>((v * a + 127) / 255);
    };
    c = RGBA{times(c.r), times(c.g), times(c.b), c.a};
  }
  const std::uint8_t bytes[4] = {c.r, c.g, c.b, c.a};
  const std::uint8_t first[4] = {c.a, c.r, c.g, c.b};
  std::memcpy(px, AlphaFirst(format) ? first : bytes, 4);
}

// The result is borrowed: `p.rendered` owns it until PixelsChanged, so a caller that keeps it must
// retain it, as DrawBitmap does. Null for gd pictures. A failed rendering is not remembered and is
// tried again at the next call.
CGImageRef RenderedImage(PictureState& p) {
  if (!p.context) return nullptr;
  if (!p.rendered) {
    PictureState* mask = PictureOf(p.mask.get());
    p.rendered = NSRef<CGImage>::adopt(mask && mask->context ? MaskedImage(p, *mask)
                                                             : CGBitmapContextCreateImage(p.context.get()));
  }
  return p.rendered.get();
}

void PixelsChanged(PictureState& p) {
  p.rendered.reset();
  // An owner's image has the mask's pixels worked into it, so a change to the mask outdates it
  // too. PictureOf gives null when `maskOf` is null, as in a picture that is no mask.
  if (PictureState* owner = PictureOf(p.maskOf)) owner->rendered.reset();
}

}  // namespace host
