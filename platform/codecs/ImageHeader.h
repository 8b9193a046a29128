// What an image file's header says (size, resolution, orientation, pages)
// without decoding its pixels, so that a bitmap read from data can be
// measured before (or without) decoding it. Each format's reader sits beside
// its decoder and gives the same size and resolution the decoder reports.
#pragma once

#include <vector>

#include "codecs/Bitmap.h"

namespace codecs {

struct HeaderInfo {
  uint32_t width = 0, height = 0;
  double dpiX = 0, dpiY = 0;  // 0 when the file does not say
  uint8_t orientation = 1;    // EXIF (or TIFF) orientation
  // Where the EXIF block sits in the data (from its TIFF header on); empty
  // when there is none or it is not found before the pixels.
  size_t exifOffset = 0, exifLength = 0;
  // TIFF: where the page's directory starts, so that decoding a page need
  // not walk the chain of directories before it again.
  uint64_t directoryOffset = 0;
};

// A reader of a format with one image: false when the header is unreadable.
using SingleHeaderReader = bool (*)(ByteView data, HeaderInfo& out);

// The reader of a one-image format in the form the format table holds: one
// page, or false when the header is unreadable or the size is above the
// pixel limit.
template <SingleHeaderReader read>
bool readSinglePage(ByteView data, std::vector<HeaderInfo>& pages) {
  HeaderInfo h;
  if (!read(data, h) || !withinLimit(h.width, h.height)) return false;
  pages.push_back(h);
  return true;
}

}  // namespace codecs
