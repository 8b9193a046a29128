// Exact 8-bit arithmetic for premultiplied alpha, shared by the colour
// transforms and the drawing code so that both round alike.
#pragma once

#include <array>
#include <cstdint>

namespace colour {

// round(c * a / 255).
constexpr uint8_t MulDiv255(unsigned c, unsigned a) {
  const unsigned t = c * a + 128;
  return uint8_t((t + (t >> 8)) >> 8);
}

// The inverse: round(c * 255 / a), clamped; 0 for a == 0.
constexpr uint8_t UnpremultiplyComponent(unsigned c, unsigned a) {
  if (a == 0) return 0;
  const unsigned v = (c * 255 + a / 2) / a;
  return uint8_t(v > 255 ? 255 : v);
}

// UnpremultiplyComponent for every pair, at alpha * 256 + c: a table
// rather than a division per sample. The codecs' 8-bit row loops use it
// too, since it gives what their generic 16-bit path gives for every pair.
extern const std::array<uint8_t, 256 * 256> kUnpremultiply;

}  // namespace colour
