// The codec layer as one call: what format some bytes hold (by their
// signature, never by a name), decoding whichever it is, and reading its
// header. Each of these reads the format table (codecs/Formats.h).
#pragma once

#include "codecs/Bitmap.h"
#include "codecs/Formats.h"
#include "codecs/ImageHeader.h"
#include "codecs/bmp/Bmp.h"
#include "codecs/gif/Gif.h"
#include "codecs/heif/Heif.h"
#include "codecs/jp2/Jp2.h"
#include "codecs/jpeg/Jpeg.h"
#include "codecs/png/Png.h"
#include "codecs/tiff/Tiff.h"
#include "codecs/webp/Webp.h"

namespace codecs {

const char* toString(Format f);

Format sniff(ByteView data);

// Whether this layer decodes the format to pixels (PDF, EPS and PICT are
// drawn by their own representations).
bool isBitmapFormat(Format f);

// Decodes bitmap formats by their signature; unsupported for the others and
// for bytes no signature matches.
Result decode(ByteView data, Bitmap& out, const DecodeOptions& options = {});

// One entry per page (TIFF) or one for the other formats. False when the
// header is unreadable or the format has no header reader (the caller then
// decodes at once).
bool readHeaders(Format format, ByteView data, std::vector<HeaderInfo>& pages);

}  // namespace codecs
