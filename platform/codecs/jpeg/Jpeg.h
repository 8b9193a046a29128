// JPEG on libjpeg-turbo.
#pragma once

#include "codecs/Bitmap.h"
#include "codecs/ImageHeader.h"

namespace codecs {

// Baseline and progressive; grey, YCbCr (as RGB) and CMYK/YCCK (as CMYK,
// Adobe's inverted samples put right). The EXIF block of APP1, the ICC
// profile of APP2 and the JFIF density are kept. `options.maxPixelSize`
// decodes at a reduced scale through libjpeg's own scaling.
Result decodeJpeg(ByteView data, Bitmap& out, const DecodeOptions& options = {});

struct JpegOptions {
  float compressionFactor = 0.8f;  // 0.0 (smallest) to 1.0 (best)
  bool progressive = false;
  ByteView exif;  // from its TIFF header on (or with the "Exif\0\0" prefix); APP1
  ByteView iccProfile;
};

// The libjpeg quality (0 to 100) for a compression factor.
int jpegQuality(float compressionFactor);

// Grey, RGB and CMYK, any depth (taken to 8 bits); colour chroma is
// subsampled 4:2:0 below the factor 0.9 and kept whole (4:4:4) from it on. A bitmap with alpha is
// refused (unsupported): the caller flattens it first, onto the background
// it wants.
// Whether encodeJpeg takes `image` with its alpha as it is: 8-bit meshed
// RGB whose alpha is opaque everywhere (a canvas drawn on white), read with
// the alpha byte skipped instead of through a flattened copy.
bool jpegSkipsOpaqueAlpha(const Bitmap& image);

Result encodeJpeg(const Bitmap& image, Bytes& out, const JpegOptions& options = {});

// The header (frame size, JFIF density, EXIF orientation) from the markers
// before the first scan; false when it is unreadable.
bool readJpegHeader(ByteView data, HeaderInfo& out);

}  // namespace codecs
