// Feeds arbitrary bytes to the WebP decoder and header reader; the input's
// length picks the animation frame.
#include <cstddef>
#include <cstdint>

#include "codecs/webp/Webp.h"

using namespace codecs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodeOptions options;
  options.maxPixels = 4'000'000;
  options.frame = uint32_t(size % 3);
  const ByteView bytes(data, size);
  Bitmap out;
  if (decodeWebp(bytes, out, options) == Result::ok && validate(out) != Result::ok) __builtin_trap();
  HeaderInfo header;
  if (readWebpHeader(bytes, header) && header.exifOffset + header.exifLength > size) __builtin_trap();
  return 0;
}
