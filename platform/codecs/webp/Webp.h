// WebP on libwebp (still images) and libwebpdemux (animations, chunks).
// Reading only.
#pragma once

#include "codecs/Bitmap.h"
#include "codecs/ImageHeader.h"

namespace codecs {

// Lossy and lossless, with or without alpha: 8-bit RGB, or RGBA when the
// image has alpha. Frame `options.frame` of an animation is the canvas as
// it shows after that frame (the ones before it composited under their
// blend and dispose rules), always RGBA; `meta` counts the frames, gives
// each frame's duration in seconds and the loop count (0 loops forever).
// The ICC profile and EXIF chunks are kept, and `orientation` is the EXIF
// one. unsupported for a frame past the last.
Result decodeWebp(ByteView data, Bitmap& out, const DecodeOptions& options = {});

// The canvas size and the EXIF orientation and place; false when the
// header is unreadable.
bool readWebpHeader(ByteView data, HeaderInfo& out);

}  // namespace codecs
