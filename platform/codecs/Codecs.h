// The codec layer as one call: what format some bytes hold (by their
// signature, never by a name), and decoding whichever it is.
#pragma once

#include "codecs/Bitmap.h"
#include "codecs/bmp/Bmp.h"
#include "codecs/gif/Gif.h"
#include "codecs/jp2/Jp2.h"
#include "codecs/jpeg/Jpeg.h"
#include "codecs/png/Png.h"
#include "codecs/tiff/Tiff.h"

namespace codecs {

enum class Format { unknown, png, jpeg, tiff, gif, bmp, jp2, j2k, pdf, eps, pict };
const char* toString(Format f);

Format sniff(ByteView data);

// Whether this layer decodes the format to pixels (PDF, EPS and PICT are
// drawn by their own representations).
bool isBitmapFormat(Format f);

// Decodes bitmap formats by their signature; unsupported for the others and
// for bytes no signature matches.
Result decode(ByteView data, Bitmap& out, const DecodeOptions& options = {});

}  // namespace codecs
