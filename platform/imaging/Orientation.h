// Turning decoded pixels the way an EXIF orientation says, so that they
// land upright.
#pragma once

#include "codecs/Bitmap.h"

namespace imaging {

// The size an image of w by h stored pixels shows at after the orientation.
inline void orientedSize(uint8_t orientation, uint32_t& w, uint32_t& h) {
  if (orientation >= 5 && orientation <= 8) std::swap(w, h);
}

// Applies the orientation (1 to 8; others leave the bitmap as it is).
// Sub-byte, planar and float bitmaps are first made plain 8- or 16-bit.
// The result says orientation 1.
codecs::Result applyOrientation(codecs::Bitmap& bitmap, uint8_t orientation);

}  // namespace imaging
