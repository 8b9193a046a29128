// Windows and OS/2 bitmaps, read and written by hand (no maintained library
// fits).
#pragma once

#include "codecs/Bitmap.h"
#include "codecs/ImageHeader.h"

namespace codecs {

// 1, 4 and 8 bits with a colour table (expanded to RGB), 16, 24 and 32 bits,
// RLE4 and RLE8, BI_BITFIELDS and alpha bit fields, top-down and bottom-up,
// the core (OS/2 1.x) header and headers up to version 5; embedded JPEG and
// PNG data is handed to those decoders. 8-bit RGB, or RGBA when the file has
// an alpha mask that is used.
Result decodeBmp(ByteView data, Bitmap& out, const DecodeOptions& options = {});

// 24-bit for opaque bitmaps, 32-bit with an alpha mask (version 4 header)
// for bitmaps with alpha.
Result encodeBmp(const Bitmap& image, Bytes& out);

// The info header (size, resolution); false when it is unreadable.
bool readBmpHeader(ByteView data, HeaderInfo& out);

}  // namespace codecs
