// Straight row loops for the sample layouts met most (8-bit grey, RGB and
// CMYK, with alpha first or last, premultiplied or not), so that convert()
// and flatten() need not take every sample through 16 bits. Each loop gives
// exactly the bytes the generic path gives; the generic path stays for
// every other layout.
#pragma once

#include "codecs/Bitmap.h"

namespace codecs::fast {

// What a row loop makes of the source's alpha.
enum class AlphaOut : uint8_t {
  keep,     // alpha last, unpremultiplied (the source has alpha)
  drop,     // no alpha (the source's is left out)
  add,      // alpha last, 255 (the source has none)
  flatten,  // no alpha: the colours composited over `background`
};

// One row of `width` pixels from `in` to `out`; `background` holds one
// byte per colour sample (used by flatten only).
using RowFunction = void (*)(const uint8_t* in, uint8_t* out, uint32_t width, const uint8_t* background);

// The row loop for `src` (8-bit, meshed, integer samples) to 8-bit samples
// of the same colour model with `alpha` as said; null when there is none
// and the generic path has to do it.
RowFunction rowFunction(const Bitmap& src, AlphaOut alpha);

}  // namespace codecs::fast
