// PNG header: IHDR, then the chunks before the image data (pHYs, eXIf).
#include <cstring>

#include "codecs/ByteOrder.h"
#include "codecs/exif/Exif.h"
#include "codecs/png/Png.h"

namespace codecs {

// Walks the chunks in place without checking CRCs; a chunk that overruns the data ends the walk,
// yet the size already read still counts.
bool readPngHeader(ByteView d, HeaderInfo& h) {
  // Signature, then IHDR first.
  if (d.size() < 33 || std::memcmp(d.data() + 12, "IHDR", 4) != 0) return false;
  h.width = be32(d.data() + 16);
  h.height = be32(d.data() + 20);
  size_t at = 8;
  while (at + 12 <= d.size()) {
    const uint32_t length = be32(d.data() + at);
    const uint8_t* type = d.data() + at + 4;
    // The loop condition guarantees 12 bytes from `at`, so this subtraction cannot wrap.
    if (length > d.size() - at - 12) break;
    const uint8_t* body = type + 4;
    if (std::memcmp(type, "IDAT", 4) == 0) break;
    // Unit 1 is the metre: 2835 pixels per metre gives about 72 dpi.
    if (std::memcmp(type, "pHYs", 4) == 0 && length >= 9 && body[8] == 1) {
      h.dpiX = be32(body) * 0.0254;
      h.dpiY = be32(body + 4) * 0.0254;
    } else if (std::memcmp(type, "eXIf", 4) == 0) {
      h.exifOffset = size_t(body - d.data());
      h.exifLength = length;
      h.orientation = exifOrientation(ByteView(body, length));
    }
    // Length, type and CRC take 12 bytes: a 13-byte IHDR moves `at` from 8 to 33.
    at += size_t(length) + 12;
  }
  return h.width > 0 && h.height > 0;
}

}  // namespace codecs
