// JPEG header: the markers before the first scan (JFIF density, the EXIF
// APP1 segment, the frame).
#include <cstring>

#include "codecs/ByteOrder.h"
#include "codecs/exif/Exif.h"
#include "codecs/jpeg/Jpeg.h"

namespace codecs {

namespace {

bool isStartOfFrame(uint8_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

}  // namespace

bool readJpegHeader(ByteView d, HeaderInfo& h) {
  size_t at = 2;  // after SOI
  bool sawFrame = false;
  while (at + 4 <= d.size()) {
    if (d[at] != 0xFF) return false;
    const uint8_t marker = d[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // the first scan: the header is over
    const size_t length = be16(d.data() + at + 2);
    if (length < 2 || at + 2 + length > d.size()) return false;
    const uint8_t* body = d.data() + at + 4;
    const size_t bodyLength = length - 2;
    if (marker == 0xE0 && bodyLength >= 12 && std::memcmp(body, "JFIF\0", 5) == 0) {
      // libjpeg's rule, which the decoder reports: units 1 per inch, 2 per cm.
      const uint8_t unit = body[7];
      const uint16_t x = be16(body + 8), y = be16(body + 10);
      const double perInch = unit == 1 ? 1.0 : unit == 2 ? 2.54 : 0.0;
      if (x && y) {
        h.dpiX = x * perInch;
        h.dpiY = y * perInch;
      }
    } else if (marker == 0xE1 && bodyLength > 6 && std::memcmp(body, kExifPrefix, 6) == 0 &&
               h.exifLength == 0) {
      h.exifOffset = size_t(body + 6 - d.data());
      h.exifLength = bodyLength - 6;
      h.orientation = exifOrientation(ByteView(body + 6, bodyLength - 6));
    } else if (isStartOfFrame(marker) && bodyLength >= 6) {
      h.height = be16(body + 1);
      h.width = be16(body + 3);
      sawFrame = true;
    }
    at += 2 + length;
  }
  return sawFrame && h.width > 0 && h.height > 0;
}

}  // namespace codecs
