// Colour-managed conversions of the codec layer: CMYK pixels become RGB
// through their profile (the file's own CMYK profile, or the standard press
// profile when the file has none) into sRGB, perceptual intent.
#pragma once

#include "codecs/Bitmap.h"

namespace codecs {

// `src` (CMYK, any layout) as meshed 16-bit sRGB, alpha kept (last,
// unpremultiplied), tagged with the sRGB profile; the rest of its
// description copied. invalidArgument for a bitmap that is not CMYK or does
// not validate.
Result cmykToRgb(const Bitmap& src, Bitmap& out);

// The ICC profile to write with pixels of `src` written in the model
// `written`: the bitmap's own when the model stays, sRGB's for CMYK
// written as RGB (cmykToRgb), none otherwise.
ByteView profileToWrite(const Bitmap& src, ColorModel written);

}  // namespace codecs
