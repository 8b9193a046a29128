// Feeds arbitrary bytes to the image decoders through the sniffer, and to
// the EXIF reader. The input's length picks a frame or page and whether to
// decode a thumbnail, so that seeds stay plain image files while those paths
// are fuzzed too.
#include <cstddef>
#include <cstdint>

#include "codecs/Codecs.h"
#include "codecs/exif/Exif.h"

using namespace codecs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DecodeOptions options;
  options.maxPixels = 4'000'000;  // keeps each run quick; the limit logic is the same
  options.frame = uint32_t(size % 3);
  options.maxPixelSize = (size & 4) ? 64 : 0;
  ByteView bytes(data, size);
  Bitmap out;
  // A decoder that says ok must hand back a bitmap that holds together.
  if (decode(bytes, out, options) == Result::ok && validate(out) != Result::ok) __builtin_trap();
  if (sniff(bytes) == Format::tiff) {
    ExifTree tree;
    parseExif(bytes, tree);
  }
  return 0;
}
