// Sample-format conversions shared by the encoders: whatever layout a bitmap
// has (sub-byte, 16-bit, float, planar, alpha first, premultiplied), these
// give the plain meshed form a codec library takes.
#pragma once

#include "codecs/Bitmap.h"

#include <optional>

namespace codecs {

struct Target {
  uint8_t bitsPerSample = 8;        // 8 or 16
  std::optional<ColorModel> model;  // empty keeps the source's
  enum class Alpha { keep, drop, add } alpha = Alpha::keep;
};

// A meshed, alpha-last, unpremultiplied copy of `src` with integer samples
// as `target` says. Resolution, orientation, profile and EXIF are copied.
// invalidArgument for a bitmap that does not validate.
Result convert(const Bitmap& src, const Target& target, Bitmap& out);

// `src` composited over an opaque background: 8-bit meshed, no alpha, same
// colour model (the background is taken as grey by its luminance, or as its
// CMYK equivalent). An opaque source is just converted.
struct Rgb8 {
  uint8_t r = 255, g = 255, b = 255;
};
Result flatten(const Bitmap& src, Bitmap& out, Rgb8 background = {});

// Whether `b` already is meshed, alpha last (or no alpha), unpremultiplied,
// with integer samples of `bits` bits (rows may carry padding).
bool isPlain(const Bitmap& b, uint8_t bits);

// Whether every alpha sample of `b` (meshed, 8 or 16 integer bits, alpha
// first or last) is fully opaque: an alpha channel that carries nothing.
// False without alpha.
bool alphaIsOpaque(const Bitmap& b);

}  // namespace codecs
