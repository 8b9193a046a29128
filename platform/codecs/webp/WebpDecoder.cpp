// WebP reading: still images decoded by libwebp straight into the bitmap,
// animations composited frame by frame by libwebpdemux's decoder.
#include <webp/decode.h>

#include <algorithm>
#include <cstring>

#include "codecs/exif/Exif.h"
#include "codecs/webp/Webp.h"
#include "codecs/webp/webp_pvt.h"
#include "support/DecodedBytes.h"

namespace codecs {

namespace {

using namespace webp_pvt;

// Decodes one frame of a WebP byte view into a bitmap along with its metadata. decodeWebp checks
// the size and container, then sends animations to decodeFrame and the rest to decodeStill; both
// size the bitmap through allocate before pixels reach it. Timing, colour profile and EXIF then
// come from the demuxer, whichever path ran. The work goes into a local bitmap that replaces the
// caller's at the very end, so a failure leaves the caller an empty one.
struct AnimDecoderOwner {
  static void release(WebPAnimDecoder* d) { WebPAnimDecoderDelete(d); }
};
using AnimDecoder = support::Ref<WebPAnimDecoder, AnimDecoderOwner>;

// Bitstream errors, bad parameters and interrupted decoding all fall to the default and count as
// corrupt.
Result resultOf(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OK:
      return Result::ok;
    case VP8_STATUS_OUT_OF_MEMORY:
      return Result::outOfMemory;
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return Result::unsupported;
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return Result::truncated;
    default:
      return Result::corrupt;
  }
}

Result decodeStill(ByteView data, const WebPBitstreamFeatures& features, Bitmap& out, uint64_t maxPixels) {
  const bool alpha = features.has_alpha;
  Layout layout{uint32_t(features.width),
                uint32_t(features.height),
                8,
                uint8_t(alpha ? 4 : 3),
                alpha,
                ColorModel::rgb,
                false};
  // Has to come before the config is filled in, which takes the pixel pointer, stride and size
  // from the allocated bitmap.
  if (Result r = allocate(out, layout, maxPixels); r != Result::ok) return r;
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return Result::unsupported;
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = out.pixels.data();
  config.output.u.RGBA.stride = int(out.bytesPerRow);
  config.output.u.RGBA.size = out.pixels.size();
  const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
  WebPFreeDecBuffer(&config.output);  // frees nothing of ours: the memory is external
  return resultOf(status);
}

// The canvas after frame `frame`: the decoder composites every frame up to
// it in turn.
Result decodeFrame(ByteView data, uint32_t frame, Bitmap& out, uint64_t maxPixels) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return Result::unsupported;
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData bytes{data.data(), data.size()};
  // The owner deletes the decoder on every return below, and with it the canvas that decodeFrame
  // copies from.
  AnimDecoder decoder = AnimDecoder::adopt(WebPAnimDecoderNew(&bytes, &options));
  if (!decoder) return Result::corrupt;
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) return Result::corrupt;
  Layout layout{info.canvas_width, info.canvas_height, 8, 4, true, ColorModel::rgb, false};
  // The decoder composites on two canvases of its own.
  if (!support::reserveDecodedBytes(uint64_t(info.canvas_width) * info.canvas_height * 8))
    return Result::tooLarge;
  if (Result r = allocate(out, layout, maxPixels); r != Result::ok) return r;
  uint8_t* canvas = nullptr;
  // Frames may build on earlier ones, so none can be skipped: frame 2 takes three passes, and the
  // canvas left by the last is the result.
  for (uint32_t i = 0; i <= frame; ++i) {
    int timestamp = 0;
    if (!WebPAnimDecoderHasMoreFrames(decoder.get())) return Result::unsupported;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) return Result::corrupt;
  }
  // The canvas is the decoder's own memory with tightly packed rows of 4 bytes a pixel, so it is
  // copied out before the decoder goes.
  for (uint32_t y = 0; y < out.height; ++y)
    std::memcpy(out.row(y), canvas + size_t(y) * info.canvas_width * 4, out.bytesPerRow);
  return Result::ok;
}

}  // namespace

Result decodeWebp(ByteView data, Bitmap& out, const DecodeOptions& options) {
  out = Bitmap();
  WebPBitstreamFeatures features;
  if (Result r = resultOf(WebPGetFeatures(data.data(), data.size(), &features)); r != Result::ok) return r;
  // Negative sides become 0 first, as a direct cast to unsigned would make them huge. A refusal
  // with both sides positive means too large, otherwise corrupt.
  if (!withinLimit(uint64_t(std::max(features.width, 0)), uint64_t(std::max(features.height, 0)),
                   options.maxPixels))
    return features.width > 0 && features.height > 0 ? Result::tooLarge : Result::corrupt;
  WebPDemuxState state;
  Demuxer demuxer = demux(data, state);
  if (!demuxer || state == WEBP_DEMUX_PARSE_ERROR) return Result::corrupt;
  // A parse error was ruled out above, so any other unfinished state means the data ended early.
  if (state != WEBP_DEMUX_DONE) return Result::truncated;
  const uint32_t frames = std::max(1u, WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT));
  // Frame indexes start at 0: with 3 frames, 0 to 2 pass. A still image accepts only 0.
  if (options.frame >= frames) return Result::unsupported;

  Bitmap image;
  const Result r = features.has_animation ? decodeFrame(data, options.frame, image, options.maxPixels)
                                          : decodeStill(data, features, image, options.maxPixels);
  if (r != Result::ok) return r;
  if (features.has_animation) {
    image.meta.frameCount = frames;
    image.meta.frameIndex = options.frame;
    image.meta.loopCount = WebPDemuxGetI(demuxer.get(), WEBP_FF_LOOP_COUNT);
    image.meta.frameDurations.reserve(frames);
    WebPIterator iter;
    // The demuxer numbers frames from 1, so frame i's duration lands at index i - 1. Milliseconds
    // become seconds (40 gives 0.04), and a frame that cannot be fetched adds 0 to keep later
    // entries in place.
    for (uint32_t i = 1; i <= frames; ++i) {
      const double seconds = WebPDemuxGetFrame(demuxer.get(), int(i), &iter) ? iter.duration / 1000.0 : 0;
      image.meta.frameDurations.push_back(seconds);
      WebPDemuxReleaseIterator(&iter);
    }
  }
  if (WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) {
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demuxer.get(), "ICCP", 1, &chunk))
      image.iccProfile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  const ByteView exif = exifChunk(demuxer.get());
  image.exif.assign(exif.begin(), exif.end());
  image.orientation = exifOrientation(image.exif);
  out = std::move(image);
  return Result::ok;
}

}  // namespace codecs
