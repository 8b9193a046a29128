// The NSImage thumbnail path of a large photograph: a 6000 x 4000 JPEG
// loaded with initWithData: and drawn into a 300 x 200 image with high
// interpolation (a reduced-scale decode), against drawing it after a full
// decode, and the full decode alone.
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSImage.h>
#include <Foundation/NSAutoreleasePool.h>
#include <benchmark/benchmark.h>

#include "codecs/Codecs.h"

namespace {

// The JPEG is made on the first call, which each benchmark makes before its loop. The raw pixels
// are freed when the lambda returns.
const codecs::Bytes& photo() {
  static const codecs::Bytes bytes = [] {
    codecs::Bitmap b;
    codecs::Layout l;
    l.width = 6000;
    l.height = 4000;
    // The other layout fields keep their defaults; the loop below relies on them giving
    // interleaved samples of one byte.
    l.samplesPerPixel = 3;
    codecs::allocate(b, l);
    for (uint32_t y = 0; y < l.height; ++y) {
      uint8_t* row = b.row(y);
      for (uint32_t x = 0; x < l.width; ++x) {
        // Integer division: the last column gives 5999 * 255 / 6000 = 254, and the product still
        // fits in 32 bits.
        row[3 * x] = uint8_t(x * 255 / l.width);
        row[3 * x + 1] = uint8_t(y * 255 / l.height);
        row[3 * x + 2] = uint8_t((x ^ y) & 0xFF);
      }
    }
    codecs::Bytes out;
    codecs::encodeJpeg(b, out, {.compressionFactor = 0.85f});
    return out;
  }();
  return bytes;
}

// The result is autoreleased, so the caller needs a pool in place.
NSImage* thumbnailOf(NSImage* image) {
  NSImage* thumb = NSImage::alloc()->initWithSize(NSMakeSize(300, 200))->autorelease();
  thumb->lockFocus();
  // This has to follow lockFocus, which makes the thumbnail's context the current one.
  NSGraphicsContext::currentContext()->setImageInterpolation(NSImageInterpolationHigh);
  // An empty source rectangle means the whole image. Both sizes are 3:2, so nothing is stretched.
  image->drawInRect(NSMakeRect(0, 0, 300, 200), NSZeroRect, NSCompositeCopy, 1);
  thumb->unlockFocus();
  return thumb;
}

void BM_ThumbnailFromData(benchmark::State& state) {
  const codecs::Bytes& jpeg = photo();
  for (auto _ : state) {
    // A pool for each iteration frees the image, its data and the thumbnail before the next one
    // starts; they would otherwise pile up over the run. The freeing is part of the time.
    AutoreleasePoolScope pool;
    NSImage* image =
        NSImage::alloc()->initWithData(NSData::dataWithBytes(jpeg.data(), jpeg.size()))->autorelease();
    benchmark::DoNotOptimize(thumbnailOf(image));
  }
  state.SetLabel("initWithData: + drawInRect: 6000x4000 -> 300x200");
}
BENCHMARK(BM_ThumbnailFromData)->Unit(benchmark::kMillisecond);

void BM_ThumbnailAfterFullDecode(benchmark::State& state) {
  const codecs::Bytes& jpeg = photo();
  for (auto _ : state) {
    AutoreleasePoolScope pool;
    NSImage* image =
        NSImage::alloc()->initWithData(NSData::dataWithBytes(jpeg.data(), jpeg.size()))->autorelease();
    // Asking for bitmapData forces the full decode before the drawing; the pointer itself is not
    // needed. The cast relies on the first representation being a bitmap.
    static_cast<NSBitmapImageRep*>(image->representations()->objectAtIndex(0))->bitmapData();
    benchmark::DoNotOptimize(thumbnailOf(image));
  }
  state.SetLabel("full decode, then the same drawing");
}
BENCHMARK(BM_ThumbnailAfterFullDecode)->Unit(benchmark::kMillisecond);

void BM_SizeOnly(benchmark::State& state) {
  const codecs::Bytes& jpeg = photo();
  for (auto _ : state) {
    AutoreleasePoolScope pool;
    NSImage* image =
        NSImage::alloc()->initWithData(NSData::dataWithBytes(jpeg.data(), jpeg.size()))->autorelease();
    benchmark::DoNotOptimize(image->size());
  }
  state.SetLabel("initWithData: + size (header only)");
}
// Reported in microseconds, unlike the two benchmarks above.
BENCHMARK(BM_SizeOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
