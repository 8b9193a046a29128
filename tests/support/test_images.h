// Fixtures for the codec tests: bitmaps made in the test, in any layout,
// whose top half differs from the bottom half, and ways to compare them.
#pragma once

#include <string>

#include "codecs/Bitmap.h"
#include "codecs/Convert.h"

namespace codecs::test {

// A bitmap of `layout` whose samples vary with x, y and channel; the lower
// half is shifted so that a flipped decode shows. `smooth` gives gentle
// gradients (for lossy codecs) instead of a busy pattern.
Bitmap pattern(const Layout& layout, bool smooth = false);

// Sets sample `c` of pixel (x, y) from a 16-bit level, at the bitmap's depth.
void setLevel(Bitmap& b, uint32_t x, uint32_t y, uint32_t c, uint16_t level);

// The bitmap as plain 16-bit samples (same colour model and alpha),
// unpremultiplied; what "same pixels" means between layouts.
std::vector<uint16_t> levels(const Bitmap& b);

// Largest and mean absolute difference of the 8-bit levels of two bitmaps
// of the same size and model; 255 when their shapes differ.
struct Difference {
  int max = 255;
  double mean = 255;
};
Difference compare8(const Bitmap& a, const Bitmap& b);

// A description of a layout for SCOPED_TRACE.
std::string describe(const Bitmap& b);

// A small, well-formed ICC profile (a header, white point and copyright) for a colour space
// signature such as "RGB " or "GRAY".
std::vector<uint8_t> iccProfile(const char* space);

}  // namespace codecs::test

namespace codecs::test {

// One frame of an animated GIF: its rectangle, disposal method, delay in
// hundredths, transparent index (or NO_TRANSPARENT_COLOR, -1) and indices.
struct GifFrame {
  int left, top, width, height, disposal, delay, transparent;
  bool interlaced;
  std::vector<uint8_t> indices;  // width * height, rows in order
};

// An animated GIF written with giflib: a 4-colour screen table (black, red,
// green, blue), a NETSCAPE block that loops forever, then the frames.
std::vector<uint8_t> gifAnimation(int width, int height, const std::vector<GifFrame>& frames);

// An EXIF block (from its TIFF header on) with camera, exposure, date, size
// and GPS tags and the given orientation, built with libexif.
std::vector<uint8_t> sampleExif(uint16_t orientation);

}  // namespace codecs::test
