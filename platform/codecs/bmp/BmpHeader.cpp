// BMP header: the info header (core or later).
#include "codecs/ByteOrder.h"
#include "codecs/bmp/Bmp.h"

namespace codecs {

bool readBmpHeader(ByteView d, HeaderInfo& h) {
  if (d.size() < 26) return false;
  const uint32_t headerSize = le32(d.data() + 14);
  if (headerSize == 12) {
    h.width = le16(d.data() + 18);
    h.height = le16(d.data() + 20);
  } else {
    const int32_t w = int32_t(le32(d.data() + 18)), ht = int32_t(le32(d.data() + 22));
    // A negative height marks top-down rows, so -600 becomes 600; INT32_MIN is refused first
    // because negating it overflows.
    if (w <= 0 || ht == 0 || ht == INT32_MIN) return false;
    h.width = uint32_t(w);
    h.height = uint32_t(ht < 0 ? -ht : ht);
    if (headerSize >= 40 && d.size() >= 46) {
      const uint32_t ppmX = le32(d.data() + 38), ppmY = le32(d.data() + 42);
      // Pixels per metre become dots per inch: 2835 * 0.0254 is about 72. A zero on either axis
      // leaves both dpi fields unset here.
      if (ppmX && ppmY) {
        h.dpiX = ppmX * 0.0254;
        h.dpiY = ppmY * 0.0254;
      }
    }
  }
  return h.width > 0 && h.height > 0;
}

}  // namespace codecs
