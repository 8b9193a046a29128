// What the WebP reader and header reader share: the demuxer owned, and the
// EXIF chunk found.
#pragma once

#include <webp/demux.h>

#include <support/Ref.h>

#include "codecs/Bitmap.h"

namespace codecs::webp_pvt {

struct DemuxerOwner {
  static void release(WebPDemuxer* d) { WebPDemuxDelete(d); }
};
using Demuxer = support::Ref<WebPDemuxer, DemuxerOwner>;

// The demuxer of `data` (parsed as far as the data goes) and its state;
// empty when not even the header can be parsed.
Demuxer demux(ByteView data, WebPDemuxState& state);

// The EXIF chunk's block, from its TIFF header on (past an "Exif\0\0"
// prefix some writers put first); empty when none.
ByteView exifChunk(WebPDemuxer* demuxer);

}  // namespace codecs::webp_pvt
