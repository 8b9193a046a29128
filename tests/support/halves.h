// The one generator of the tests' images whose top half differs from their
// bottom half. Every form the tests need (codec bitmaps of any layout,
// CGImages, encoded files, host pictures) takes its samples from here, so
// that "the top half" is the same rows everywhere: rows [0, height / 2),
// counted from the top.
//
// Nothing here links the platform or the host; the forms built on it live
// beside the fixtures that need them.
#pragma once

#include <cstdint>
#include <vector>

namespace halves {

// 8 bits a channel, straight (not premultiplied) alpha.
struct Colour {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// What fills one half.
struct Fill {
  enum class Kind : std::uint8_t {
    solid,   // one colour (one channel of it may ramp across)
    busy,    // samples that vary with x, y and sample index, as a hash
    smooth,  // gentle gradients that lossy codecs keep well, alpha opaque
  };
  Kind kind = Kind::solid;
  Colour colour;            // solid
  std::uint32_t shift = 0;  // busy, smooth: added to every level
  // solid: channel 0 (red), 1 (green) or 2 (blue) runs from rampFrom in the
  // left column to rampTo in the right one instead; -1: none.
  int rampChannel = -1;
  std::uint8_t rampFrom = 0, rampTo = 0;

  static Fill solid(Colour c) { return {Kind::solid, c, 0}; }
  static Fill ramp(Colour c, int channel, std::uint8_t from, std::uint8_t to) {
    return {Kind::solid, c, 0, channel, from, to};
  }
  static Fill busy(std::uint32_t shift) { return {Kind::busy, {}, shift}; }
  static Fill smooth(std::uint32_t shift) { return {Kind::smooth, {}, shift}; }
};

struct Plan {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Fill top, bottom;
  // The samples of a pixel and which one is alpha (-1: none). A solid fill
  // gives the others red, green and blue, in order.
  std::uint32_t samples = 4;
  int alphaSample = 3;
  bool premultiplied = false;
  // Alpha 0 over the right half (the columns from width / 2).
  bool transparentRight = false;
};

// Whether row y (from the top) is in the top half.
bool InTopHalf(const Plan& plan, std::uint32_t y);
// Sample `sample` of pixel (x, y), y from the top, as a 16-bit level (an
// 8-bit value v is v * 257).
std::uint16_t Level(const Plan& plan, std::uint32_t x, std::uint32_t y, std::uint32_t sample);
// The whole image at 8 bits a sample, rows from the top, packed.
std::vector<std::uint8_t> Pixels8(const Plan& plan);

// A rectangle of one straight colour (y from the top).
struct Region {
  std::int32_t x, y, width, height;
  Colour colour;
};
// A solid image (no ramp) as the rectangles that make it up, in order (the top half,
// then the bottom half; each split at width / 2 when the right half is
// transparent), for forms that are filled rather than written.
std::vector<Region> Regions(const Plan& plan);

}  // namespace halves
