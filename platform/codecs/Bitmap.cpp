// Result names, checked allocation and validation of the neutral bitmap.
#include "codecs/Bitmap.h"
#include "codecs/LargeBuffer.h"

#include <new>
#include <stdexcept>

namespace codecs {

const char* toString(Result r) {
  switch (r) {
    case Result::ok:
      return "ok";
    case Result::truncated:
      return "truncated";
    case Result::corrupt:
      return "corrupt";
    case Result::unsupported:
      return "unsupported";
    case Result::tooLarge:
      return "too large";
    case Result::outOfMemory:
      return "out of memory";
    case Result::invalidArgument:
      return "invalid argument";
  }
  // Reached only by a value that is no enumerator; with no default case, a compiler that checks
  // enum switches can point out a Result left out above.
  return "unknown";
}

bool rowBytes(uint64_t width, uint32_t bitsPerPixel, size_t& out) {
  uint64_t bits = 0;
  if (__builtin_mul_overflow(width, uint64_t(bitsPerPixel), &bits)) return false;
  // The remainder is tested because adding 7 to bits first could wrap: 10 pixels of 1 bit give 10
  // / 8 + 1 = 2 bytes.
  uint64_t bytes = bits / 8 + (bits % 8 ? 1 : 0);
  if (bytes > SIZE_MAX) return false;
  out = size_t(bytes);
  return true;
}

namespace {

bool validDepth(uint8_t bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 32;
}

bool validSamples(uint8_t samples, bool hasAlpha, ColorModel model) {
  if (samples < 1 || samples > 5) return false;
  // Alpha is one of the samples, so 4 samples fit rgb with alpha or cmyk without, and cmyk with
  // alpha takes 5. The range check above keeps this from going below 0.
  unsigned colour = samples - (hasAlpha ? 1 : 0);
  switch (model) {
    case ColorModel::grey:
      return colour == 1;
    case ColorModel::rgb:
      return colour == 3;
    case ColorModel::cmyk:
      return colour == 4;
  }
  return false;
}

// Bytes a bitmap of this shape needs; false on overflow.
bool bufferBytes(uint32_t width, uint32_t height, size_t bytesPerRow, uint32_t planes, size_t& out) {
  size_t plane = 0;
  return checkedMul(bytesPerRow, height, plane) && checkedMul(plane, planes, out) && width > 0;
}

}  // namespace

Result allocate(Bitmap& out, const Layout& l, uint64_t maxPixels) {
  // Cleared before any check, so the early returns leave it empty too. Resolution, orientation,
  // profiles and metadata go back to their defaults, so a decoder fills them in after this call.
  out = Bitmap();
  if (!validDepth(l.bitsPerSample) || !validSamples(l.samplesPerPixel, l.hasAlpha, l.colorModel))
    return Result::invalidArgument;
  if (!withinLimit(l.width, l.height, maxPixels)) return Result::tooLarge;
  // A planar row holds one sample a pixel and the plane count multiplies the total instead: 8-bit
  // rgb of 100 x 50 is 300 * 50 meshed or 100 * 50 * 3 planar, 15000 bytes either way.
  uint32_t bpp = l.planar ? l.bitsPerSample : uint32_t(l.bitsPerSample) * l.samplesPerPixel;
  size_t perRow = 0, total = 0;
  if (!rowBytes(l.width, bpp, perRow) ||
      !bufferBytes(l.width, l.height, perRow, l.planar ? l.samplesPerPixel : 1, total))
    return Result::tooLarge;
  if (!support::reserveDecodedBytes(total)) return Result::tooLarge;
  try {
    reserveLarge(out.pixels, total);
    out.pixels.assign(total, 0);
  } catch (const std::bad_alloc&) {
    out = Bitmap();
    return Result::outOfMemory;
  } catch (const std::length_error&) {
    // A vector throws length_error for a size above its max_size, which is a matter of size and
    // not of memory running out.
    out = Bitmap();
    return Result::tooLarge;
  }
  out.width = l.width;
  out.height = l.height;
  out.bitsPerSample = l.bitsPerSample;
  out.samplesPerPixel = l.samplesPerPixel;
  out.hasAlpha = l.hasAlpha;
  out.floatingPoint = l.bitsPerSample == 32;
  out.planar = l.planar;
  out.colorModel = l.colorModel;
  out.bytesPerRow = perRow;
  return Result::ok;
}

Result rowPointers(const Bitmap& b, std::vector<uint8_t*>& out) {
  try {
    out.resize(b.height);
  } catch (const std::bad_alloc&) {
    return Result::outOfMemory;
  }
  // The pointers lead into b.pixels and hold only while that vector is neither resized nor
  // destroyed.
  for (uint32_t y = 0; y < b.height; ++y)
    out[y] = const_cast<uint8_t*>(b.row(y));
  return Result::ok;
}

Result validate(const Bitmap& b) {
  if (b.width == 0 || b.height == 0) return Result::invalidArgument;
  if (!validDepth(b.bitsPerSample) || !validSamples(b.samplesPerPixel, b.hasAlpha, b.colorModel))
    return Result::invalidArgument;
  if (b.floatingPoint != (b.bitsPerSample == 32)) return Result::invalidArgument;
  if (b.hasAlpha == false && (b.alphaFirst || b.alphaPremultiplied)) return Result::invalidArgument;
  size_t minRow = 0, total = 0;
  // Padded rows pass: 10 meshed rgb pixels of 8 bits need 30 bytes, so a bytesPerRow of 32 is
  // accepted and 29 is not.
  if (!rowBytes(b.width, b.bitsPerPixel(), minRow) || b.bytesPerRow < minRow) return Result::invalidArgument;
  if (!bufferBytes(b.width, b.height, b.bytesPerRow, b.planeCount(), total) || b.pixels.size() < total)
    return Result::invalidArgument;
  return Result::ok;
}

}  // namespace codecs
