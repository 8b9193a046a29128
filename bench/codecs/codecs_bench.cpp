// Decode-and-encode pipelines and a thumbnail of a large JPEG, timed.
// Images are made here: a photo-like gradient with some texture, so that
// the codecs see realistic data rather than flat colour.
#include <benchmark/benchmark.h>

#include <cmath>

#include "codecs/Codecs.h"

using namespace codecs;

namespace {

// Red rises from left to right and green from top to bottom, with the ripple added to one and
// taken from the other. With w = 1600, x = 31, y = 0 the ripple is about 20: red is 4.9 + 20,
// stored as 24, and green is 0 - 20, clamped to 0. Without the clamp that negative value would go
// into uint8_t, which is undefined.
Bitmap photo(uint32_t w, uint32_t h) {
  Bitmap b;
  allocate(b, Layout{w, h, 8, 3, false, ColorModel::rgb, false});
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* p = b.row(y);
    for (uint32_t x = 0; x < w; ++x, p += 3) {
      double fx = double(x) / w, fy = double(y) / h;
      double ripple = 20 * std::sin(x * 0.05) * std::cos(y * 0.07);
      p[0] = uint8_t(std::clamp(255 * fx + ripple, 0.0, 255.0));
      p[1] = uint8_t(std::clamp(255 * fy - ripple, 0.0, 255.0));
      // The remainder adds a grain of 0 to 8, so blue stays within 28 to 236.
      p[2] = uint8_t(std::clamp(128 + 100 * std::sin((fx + fy) * 6) + (x * 7 + y * 13) % 9, 0.0, 255.0));
    }
  }
  return b;
}

// Encodes on the first request for a format and keeps the bytes; an empty slot means not made yet.
// The benchmarks call this before their loops, so the encoding is not timed.
const Bytes& encoded(Format f) {
  // The byte counts in the benchmarks below repeat 1600 and 1200, so change them together.
  static const Bitmap source = photo(1600, 1200);
  static Bytes png, jpeg, tiff;
  Bytes& slot = f == Format::png ? png : f == Format::jpeg ? jpeg : tiff;
  if (slot.empty()) {
    if (f == Format::png) encodePng(source, slot);
    if (f == Format::jpeg) encodeJpeg(source, slot);
    if (f == Format::tiff) encodeTiff(source, slot, TiffOptions{kTiffCompressionLZW});
  }
  return slot;
}

void BM_PngToJpeg(benchmark::State& state) {
  const Bytes& in = encoded(Format::png);
  for (auto _ : state) {
    Bitmap b;
    Bytes out;
    // The encode runs only if the decode succeeded. Both buffers are new in each iteration, so
    // allocating and freeing them is part of the time.
    if (decodePng(in, b) != Result::ok || encodeJpeg(b, out) != Result::ok)
      state.SkipWithError("codec failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Counts uncompressed pixels, 5,760,000 bytes per iteration, whatever the compressed sizes are.
  // The cast comes first so that the product is computed in 64 bits.
  state.SetBytesProcessed(int64_t(state.iterations()) * 1600 * 1200 * 3);
}

void BM_JpegToPng(benchmark::State& state) {
  const Bytes& in = encoded(Format::jpeg);
  for (auto _ : state) {
    Bitmap b;
    Bytes out;
    if (decodeJpeg(in, b) != Result::ok || encodePng(b, out) != Result::ok)
      state.SkipWithError("codec failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 1600 * 1200 * 3);
}

void BM_TiffToGif(benchmark::State& state) {
  const Bytes& in = encoded(Format::tiff);
  for (auto _ : state) {
    Bitmap b;
    Bytes out;
    if (decodeTiff(in, b) != Result::ok || encodeGif(b, out) != Result::ok)
      state.SkipWithError("codec failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 1600 * 1200 * 3);
}

// A 6000x4000 camera-sized JPEG: a full decode against a thumbnail.
const Bytes& largeJpeg() {
  // Built once and shared by both benchmarks below. The 72,000,000 bytes of pixels are a temporary
  // that goes after the encode; only the JPEG stays.
  static const Bytes data = [] {
    Bytes out;
    encodeJpeg(photo(6000, 4000), out, JpegOptions{0.85f});
    return out;
  }();
  return data;
}

void BM_LargeJpegFullDecode(benchmark::State& state) {
  const Bytes& in = largeJpeg();
  for (auto _ : state) {
    Bitmap b;
    if (decodeJpeg(in, b) != Result::ok) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(b.pixels.data());
  }
}

void BM_LargeJpegThumbnail(benchmark::State& state) {
  const Bytes& in = largeJpeg();
  DecodeOptions options;
  // This limit is the only difference from the full decode above.
  options.maxPixelSize = uint32_t(state.range(0));
  for (auto _ : state) {
    Bitmap b;
    if (decodeJpeg(in, b, options) != Result::ok) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(b.pixels.data());
  }
}

}  // namespace

BENCHMARK(BM_PngToJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegToPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffToGif)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeJpegFullDecode)->Unit(benchmark::kMillisecond);
// Each Arg is a run of its own and arrives as state.range(0).
BENCHMARK(BM_LargeJpegThumbnail)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
