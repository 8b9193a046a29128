// JPEG 2000 on libopenjp2, from and to memory.
#pragma once

#include "codecs/Bitmap.h"

namespace codecs {

// JP2 files and raw codestreams. Grey, RGB (sYCC converted), CMYK, with or
// without alpha; 8-bit samples, or 16-bit for precisions above 8. A bare
// codestream does not mark alpha or CMYK: an extra component after grey or
// RGB is taken as alpha, and four components as RGBA.
// unsupported for subsampled components.
Result decodeJp2(ByteView data, Bitmap& out, const DecodeOptions& options = {});

struct Jp2Options {
  float compressionFactor = 1.0f;  // 1.0 lossless (5/3 wavelet); below, lossy, smaller as it falls
  bool codestream = false;         // a raw J2K codestream instead of a JP2 file
};

// The bitmap's ICC profile is not written (openjp2 2.5 cannot).
Result encodeJp2(const Bitmap& image, Bytes& out, const Jp2Options& options = {});

}  // namespace codecs
