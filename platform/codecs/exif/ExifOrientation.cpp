/*
 * Walks the main directory of a TIFF block in the byte order its header declares and overwrites
 * the value of tag 0x0112 where it lies, so the block keeps its size and offsets.
 */
#include "codecs/exif/ExifOrientation.h"

#include "codecs/ByteOrder.h"

namespace codecs {

bool setExifOrientation(Bytes& block, uint8_t orientation) {
  if (block.size() < 8) return false;
  const bool little = block[0] == 'I' && block[1] == 'I';
  if (!little && !(block[0] == 'M' && block[1] == 'M')) return false;
  auto u16 = [&](size_t at) { return little ? le16(&block[at]) : be16(&block[at]); };
  auto u32 = [&](size_t at) { return little ? le32(&block[at]) : be32(&block[at]); };
  const size_t ifd = u32(4);
  if (ifd > block.size() - 2) return false;
  const size_t count = u16(ifd);
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = ifd + 2 + i * 12;
    if (entry > block.size() - 12) return false;
    if (u16(entry) != 0x0112) continue;
    if (u16(entry + 2) != 3 || u32(entry + 4) != 1) return false;  // SHORT, one value
    // The SHORT fills the first half of the four-byte value field: 6 becomes 6, 0 little endian or
    // 0, 6 big endian.
    block[entry + 8] = little ? orientation : 0;
    block[entry + 9] = little ? 0 : orientation;
    return true;
  }
  return false;
}

}  // namespace codecs
