// PNG on libpng.
#pragma once

#include "codecs/Bitmap.h"
#include "codecs/ImageHeader.h"

namespace codecs {

// Grey, grey with alpha, palette (with tRNS, expanded to RGB or RGBA), RGB,
// RGBA, 8 and 16 bits, interlaced. Sub-byte greys come out as 8 bits. gAMA,
// iCCP, pHYs and eXIf are kept in the bitmap.
Result decodePng(ByteView data, Bitmap& out, const DecodeOptions& options = {});

struct PngOptions {
  bool interlaced = false;  // Adam7
  double gamma = 0;         // file gamma written as gAMA; 0 writes none
  ByteView iccProfile;      // written as iCCP when not empty
};

// Any valid bitmap: greys up to 8 bits without alpha keep their depth,
// 16-bit input stays 16-bit, CMYK becomes RGB. The resolution goes into pHYs.
Result encodePng(const Bitmap& image, Bytes& out, const PngOptions& options = {});

// The header (size, pHYs resolution, eXIf orientation) without the pixels;
// false when it is unreadable.
bool readPngHeader(ByteView data, HeaderInfo& out);

}  // namespace codecs
