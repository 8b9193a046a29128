// Feeds arbitrary bytes to the image decoders: the sniffed one, and each
// format's reader directly (so that bytes with a wrong signature still reach
// the checks past it). The first byte picks a frame or page and a thumbnail
// size, so those paths are fuzzed too.
#include <cstddef>
#include <cstdint>

#include "codecs/Codecs.h"
#include "codecs/exif/Exif.h"

using namespace codecs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  DecodeOptions options;
  options.maxPixels = 4'000'000;  // keeps each run quick; the limit logic is the same
  options.frame = data[0] & 3;
  options.maxPixelSize = (data[0] & 4) ? 64 : 0;
  ByteView bytes(data + 1, size - 1);

  Bitmap out;
  if (decode(bytes, out, options) == Result::ok && validate(out) != Result::ok) __builtin_trap();
  using Decoder = Result (*)(ByteView, Bitmap&, const DecodeOptions&);
  static constexpr Decoder kDecoders[] = {decodePng, decodeJpeg, decodeTiff, decodeGif, decodeBmp, decodeJp2};
  Decoder direct = kDecoders[(data[0] >> 3) % std::size(kDecoders)];
  if (direct(bytes, out, options) == Result::ok && validate(out) != Result::ok) __builtin_trap();
  ExifTree tree;
  parseExif(bytes, tree);
  return 0;
}
