// One image decoder under libFuzzer, called directly (the sniffer is not in
// the way): its header reader, then its decoder, whole and reduced. Built once
// per format, QRX_FUZZ_FORMAT naming it (png_fuzzer, jpeg_fuzzer, ...).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/Codecs.h"
#include "codecs/Formats.h"

using namespace codecs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FormatInfo* row = find(Format::QRX_FUZZ_FORMAT);
  if (!row || !row->decode) __builtin_trap();
  ByteView bytes(data, size);
  if (row->readHeaders) {
    std::vector<HeaderInfo> pages;
    row->readHeaders(bytes, pages);
  }
  DecodeOptions options;
  options.maxPixels = 4'000'000;  // keeps each run quick; the limit logic is the same
  options.frame = uint32_t(size % 3);
  options.maxPixelSize = (size & 4) && row->decodesReduced ? 64 : 0;
  Bitmap out;
  // A decoder that says ok must hand back a bitmap that holds together.
  if (row->decode(bytes, out, options) == Result::ok && validate(out) != Result::ok) __builtin_trap();
  return 0;
}
