// Rewriting the orientation tag of an EXIF block in place, for decoders
// that hand back pixels already turned: the block then says what the pixels
// are, and whoever writes it out again does not turn them a second time.
#pragma once

#include "codecs/Bitmap.h"

namespace codecs {

// Sets the main image directory's orientation (a SHORT) of `block`, from
// its TIFF header on, to `orientation`. False, leaving the block as it is,
// when it has no such tag or cannot be read.
bool setExifOrientation(Bytes& block, uint8_t orientation);

}  // namespace codecs
