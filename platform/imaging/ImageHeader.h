// Reading what an image file's header says (size, resolution, orientation,
// pages) without decoding its pixels, so that a bitmap read from data can
// be measured before (or without) decoding it.
#pragma once

#include <vector>

#include "codecs/Codecs.h"

namespace imaging {

struct HeaderInfo {
  uint32_t width = 0, height = 0;
  double dpiX = 0, dpiY = 0;  // 0 when the file does not say
  uint8_t orientation = 1;    // EXIF (or TIFF) orientation
  // Where the EXIF block sits in the data (from its TIFF header on); empty
  // when there is none or it is not found before the pixels.
  size_t exifOffset = 0, exifLength = 0;
};

// One entry per page (TIFF) or one for the other formats. False when the
// header is unreadable or the format has no header reader here (the caller
// then decodes at once).
bool readHeaders(codecs::Format format, codecs::ByteView data, std::vector<HeaderInfo>& pages);

}  // namespace imaging
