// The codec layer's neutral image: what a decoder hands back and what an
// encoder takes, with the results every codec call reports. Nothing here
// knows the object runtime; NSBitmapImageRep and NSImage sit on top.
//
// Samples of 16 bits are in host byte order, 32-bit samples are floats.
// Rows run top to bottom. A meshed bitmap keeps every pixel's samples
// together; a planar one keeps one plane per sample, each `bytesPerRow *
// height` bytes, one after the other in `pixels`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/DecodedBytes.h"

namespace codecs {

// Images are limited by the bytes they take (support/DecodedBytes.h), not by
// their pixel count; a caller may still cap the count (the fuzzers do).
inline constexpr uint64_t kAnyPixelCount = UINT64_MAX;

enum class Result {
  ok,
  truncated,        // the data ends before the image does
  corrupt,          // the data breaks its format's rules
  unsupported,      // a valid variant this layer does not handle
  tooLarge,         // the image passes the decoded-byte limit, or a size overflows
  outOfMemory,      // an allocation failed
  invalidArgument,  // the caller's bitmap or options do not hold together
};
const char* toString(Result r);

enum class ColorModel : uint8_t { grey, rgb, cmyk };

// What the file said beyond the pixels. Fields a format has no notion of
// keep their defaults.
struct Metadata {
  bool fromPalette = false;                // the samples were expanded from a colour table
  bool interlaced = false;                 // PNG Adam7, GIF interlace
  bool progressive = false;                // JPEG
  double gamma = 0;                        // PNG gAMA (file gamma, e.g. 0.45455); 0: none
  bool srgb = false;                       // PNG sRGB chunk
  bool hasChromaticities = false;          // PNG cHRM:
  std::array<double, 8> chromaticities{};  // white x, y, then red, green, blue
  uint32_t frameCount = 1;                 // GIF frames
  uint32_t frameIndex = 0;                 // the frame or page that was decoded
  std::vector<double> frameDurations;      // GIF, seconds per frame
  uint32_t loopCount = 1;                  // GIF NETSCAPE loops; 0 loops forever
  uint32_t pageCount = 1;                  // TIFF directories
  uint16_t tiffCompression = 0;            // TIFF page's compression, as Cocoa numbers it
};

struct Bitmap {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t bitsPerSample = 8;    // 1, 2, 4, 8, 16, or 32 (float)
  uint8_t samplesPerPixel = 0;  // 1 to 5, alpha included
  bool hasAlpha = false;
  bool alphaPremultiplied = false;
  bool alphaFirst = false;
  bool floatingPoint = false;  // set exactly when bitsPerSample is 32
  bool planar = false;
  ColorModel colorModel = ColorModel::rgb;
  size_t bytesPerRow = 0;
  std::vector<uint8_t> pixels;

  double dpiX = 0, dpiY = 0;  // 0 when the file does not say
  uint8_t orientation = 1;    // EXIF orientation, 1 to 8
  std::vector<uint8_t> iccProfile;
  std::vector<uint8_t> exif;  // the EXIF block, from its TIFF header on
  Metadata meta;

  uint32_t colorSamples() const { return samplesPerPixel - (hasAlpha ? 1u : 0u); }
  uint32_t bitsPerPixel() const { return planar ? bitsPerSample : uint32_t(bitsPerSample) * samplesPerPixel; }
  uint32_t planeCount() const { return planar ? samplesPerPixel : 1; }
  uint8_t* row(uint32_t y, uint32_t plane = 0) {
    return pixels.data() + (size_t(plane) * height + y) * bytesPerRow;
  }
  const uint8_t* row(uint32_t y, uint32_t plane = 0) const {
    return pixels.data() + (size_t(plane) * height + y) * bytesPerRow;
  }
};

// The layout a decoder asks for before it takes pixel memory.
struct Layout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t bitsPerSample = 8;
  uint8_t samplesPerPixel = 3;
  bool hasAlpha = false;
  ColorModel colorModel = ColorModel::rgb;
  bool planar = false;
};

// Sets `out` up for `layout` with zeroed pixels, rows packed to whole bytes,
// counting the buffer against the decode in progress (support/DecodedBytes.h).
// tooLarge when the image is above `maxPixels`, its buffer would pass the
// decoded-byte limit or a size overflows,
// outOfMemory when the buffer cannot be had, invalidArgument for a layout
// no bitmap can have. `out` is left empty on failure.
Result allocate(Bitmap& out, const Layout& layout, uint64_t maxPixels = kAnyPixelCount);

// Checks that a bitmap's fields and buffer hold together (an encoder's first
// step): invalidArgument when not.
Result validate(const Bitmap& b);

// The start of every row of plane 0, top to bottom, for libraries that take
// an array of row pointers. outOfMemory when the array cannot be had.
Result rowPointers(const Bitmap& b, std::vector<uint8_t*>& out);

// Overflow-checked size arithmetic; false on overflow.
inline bool checkedMul(size_t a, size_t b, size_t& out) {
  return !__builtin_mul_overflow(a, b, &out);
}
inline bool checkedAdd(size_t a, size_t b, size_t& out) {
  return !__builtin_add_overflow(a, b, &out);
}

// Bytes in one row of `width` pixels of `bitsPerPixel` bits, rounded up.
// false on overflow.
bool rowBytes(uint64_t width, uint32_t bitsPerPixel, size_t& out);

// A header's check, before any buffer: whether a width and height are not
// zero, stay within `maxPixels`, and at one bit a pixel (the least any
// layout takes) still fit the decoded-byte limit. allocate() checks the
// exact bytes.
inline bool withinLimit(uint64_t width, uint64_t height, uint64_t maxPixels = kAnyPixelCount) {
  uint64_t pixels = 0;
  return width > 0 && height > 0 && !__builtin_mul_overflow(width, height, &pixels) && pixels <= maxPixels &&
         support::fitsDecodedBytes(pixels / 8);
}

struct GifProgress;

// How a decoder is asked to work.
struct DecodeOptions {
  uint64_t maxPixels = kAnyPixelCount;
  uint32_t frame = 0;  // GIF frame or TIFF page to decode
  // TIFF: the directory of that page, as its header reader found it; 0
  // walks the directories from the first.
  uint64_t directoryOffset = 0;
  // GIF: where the last decode of the same data stopped, kept by the
  // caller between decodes; a later frame continues from there. Null: from
  // the first frame.
  GifProgress* gifProgress = nullptr;
  // JPEG: decode at the smallest scale whose longer side still reaches this
  // many pixels (a thumbnail need not decode the whole image); 0 decodes in
  // full. PNG (8-bit, not interlaced): average whole blocks, leaving the
  // caller's filter a few times this many pixels (codecs/BlockAverage.h).
  // Other formats decode in full and leave scaling to the caller.
  uint32_t maxPixelSize = 0;
};

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

}  // namespace codecs
