// The WebP header: the canvas size from the first chunks, and the EXIF
// chunk's orientation and place (the demuxer reads chunk headers only).
#include <webp/decode.h>

#include "codecs/exif/Exif.h"
#include "codecs/webp/Webp.h"
#include "codecs/webp/webp_pvt.h"

namespace codecs {

bool readWebpHeader(ByteView data, HeaderInfo& out) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK || features.width <= 0 ||
      features.height <= 0)
    return false;
  out = HeaderInfo();
  out.width = uint32_t(features.width);
  out.height = uint32_t(features.height);
  WebPDemuxState state;
  webp_pvt::Demuxer demuxer = webp_pvt::demux(data, state);
  if (demuxer && state == WEBP_DEMUX_DONE) {
    const ByteView exif = webp_pvt::exifChunk(demuxer.get());
    if (!exif.empty()) {
      out.orientation = exifOrientation(exif);
      out.exifOffset = size_t(exif.data() - data.data());
      out.exifLength = exif.size();
    }
  }
  return true;
}

}  // namespace codecs
