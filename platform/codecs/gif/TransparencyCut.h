// GIF has one transparent index, so every pixel is either wholly
// transparent or opaque. This decides which, for 8-bit RGBA pixels.
#pragma once

#include "codecs/Bitmap.h"

namespace codecs::gif_pvt {

// Makes every pixel of an 8-bit RGBA bitmap opaque (alpha 255) or
// transparent (all samples 0). With `dither`, partial transparency becomes
// an ordered dither, the share of opaque pixels following alpha; without,
// pixels under half opacity become transparent. True when any pixel did.
bool cutTransparency(Bitmap& rgba, bool dither);

}  // namespace codecs::gif_pvt
