/*
 * Opens a WebP container with libwebpdemux and finds its EXIF block. The demuxer and the returned
 * block both point into the caller's data, which must outlive them.
 */
#include <cstring>

#include "codecs/exif/Exif.h"
#include "codecs/webp/webp_pvt.h"

namespace codecs::webp_pvt {

Demuxer demux(ByteView data, WebPDemuxState& state) {
  const WebPData bytes{data.data(), data.size()};
  state = WEBP_DEMUX_PARSE_ERROR;
  return Demuxer::adopt(WebPDemuxPartial(&bytes, &state));
}

ByteView exifChunk(WebPDemuxer* demuxer) {
  if (!(WebPDemuxGetI(demuxer, WEBP_FF_FORMAT_FLAGS) & EXIF_FLAG)) return {};
  WebPChunkIterator chunk;
  if (!WebPDemuxGetChunk(demuxer, "EXIF", 1, &chunk)) return {};
  ByteView block(chunk.chunk.bytes, chunk.chunk.size);
  WebPDemuxReleaseChunkIterator(&chunk);
  // The size test comes first, so memcmp never reads past a short chunk.
  if (block.size() > sizeof kExifPrefix && std::memcmp(block.data(), kExifPrefix, sizeof kExifPrefix) == 0)
    block = block.subspan(sizeof kExifPrefix);
  return block;
}

}  // namespace codecs::webp_pvt
