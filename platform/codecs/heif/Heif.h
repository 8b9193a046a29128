// HEIC/HEIF and AVIF on libheif (HEVC through libde265, AV1 through dav1d
// or libaom). Reading only.
#pragma once

#include "codecs/Bitmap.h"
#include "codecs/ImageHeader.h"

namespace codecs {

// Image `options.frame` of a HEIF or AVIF file: frame 0 is the primary
// image, the other top-level images of a collection follow in file order
// (`meta.frameCount` counts them). The file's own crop, rotation and mirror
// properties are applied; an EXIF orientation is reported in `orientation`
// only when the image has no rotation or mirror of its own, so it is never
// applied twice (the kept EXIF block then says 1). 8-bit sources give 8
// bits a sample, deeper ones 16; alpha is kept, and so are the ICC profile
// and the EXIF block. `options.maxPixelSize` decodes the image's thumbnail
// instead when one is large enough. unsupported for a frame past the last
// or a coding this libheif cannot decode.
Result decodeHeif(ByteView data, Bitmap& out, const DecodeOptions& options = {});

// The primary image's size as shown and its orientation, from the boxes
// alone; false when they cannot be read.
bool readHeifHeader(ByteView data, HeaderInfo& out);

}  // namespace codecs
