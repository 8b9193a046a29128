// GIF header: the logical screen descriptor.
#include "codecs/ByteOrder.h"
#include "codecs/gif/Gif.h"

namespace codecs {

bool readGifHeader(ByteView d, HeaderInfo& h) {
  if (d.size() < 13) return false;
  h.width = le16(d.data() + 6);
  h.height = le16(d.data() + 8);
  return h.width > 0 && h.height > 0;
}

}  // namespace codecs
