// Feeds arbitrary bytes to the HEIF/AVIF decoder and header reader. As in
// decode_fuzzer, the input's length picks the frame and whether to decode a
// thumbnail, so that seeds stay plain files.
#include <cstddef>
#include <cstdint>

#include "codecs/heif/Heif.h"

using namespace codecs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodeOptions options;
  options.maxPixels = 4'000'000;  // keeps each run quick; the limit logic is the same
  options.frame = uint32_t(size % 3);
  options.maxPixelSize = (size & 4) ? 32 : 0;
  const ByteView bytes(data, size);
  Bitmap out;
  if (decodeHeif(bytes, out, options) == Result::ok && validate(out) != Result::ok) __builtin_trap();
  HeaderInfo header;
  readHeifHeader(bytes, header);
  return 0;
}
