// Drawing speed: a 6000 x 4000 image reduced to 600 x 400 and by smaller
// factors, and copied at the same size; megapixels of the source per
// second. `taskset -c 0` shows the reductions on one core.
#include <CoreGraphics/CoreGraphics.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// As size_t, these keep the products below in that type: kWidth * kHeight * 4 is 96,000,000 bytes.
constexpr size_t kWidth = 6000, kHeight = 4000;

// The image reads its pixels from bytes through a provider that does not own them, so bytes must
// not be resized or freed while the image lives. Members are destroyed in reverse order, so the
// image goes first.
struct Picture {
  std::vector<uint8_t> bytes;
  NSRef<CGImage> image;
};

// A busy image (gradients and stripes) of the given layout.
const Picture& Source(CGBitmapInfo info) {
  // One slot for plain ARGB and one for any other layout. The callers use just two layouts; a
  // third would need a slot of its own, or it would get the image cached for the second.
  static Picture pictures[2];
  Picture& p = pictures[info == kCGImageAlphaPremultipliedFirst ? 0 : 1];
  if (!p.image) {
    p.bytes.resize(kWidth * kHeight * 4);
    for (size_t y = 0; y < kHeight; ++y)
      for (size_t x = 0; x < kWidth; ++x) {
        uint8_t* px = &p.bytes[(y * kWidth + x) * 4];
        // The second and third bytes wrap every 256 pixels, which gives hard edges. The fourth is
        // a checkerboard of cells 7 wide and 5 high: (0, 0) gives 0, (7, 0) gives 255, and (7, 5)
        // gives 2 % 2, so 0 again.
        px[0] = 255, px[1] = uint8_t(x), px[2] = uint8_t(y), px[3] = uint8_t((x / 7 + y / 5) % 2 ? 255 : 0);
      }
    NSRef<CGDataProvider> provider = NSRef<CGDataProvider>::adopt(
        CGDataProviderCreateWithData(nullptr, p.bytes.data(), p.bytes.size(), nullptr));
    NSRef<CGColorSpace> rgb = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateDeviceRGB());
    p.image = NSRef<CGImage>::adopt(CGImageCreate(kWidth, kHeight, 8, 32, kWidth * 4, rgb.get(), info,
                                                  provider.get(), nullptr, true, kCGRenderingIntentDefault));
  }
  return p;
}

// Builds the source and the destination before the loop, so only the drawing is timed. Both use
// the same bitmap layout and device RGB. The destination is not cleared between iterations.
void Draw(benchmark::State& state, CGBitmapInfo info, size_t w, size_t h, CGInterpolationQuality quality,
          CGBlendMode mode) {
  const Picture& source = Source(info);
  NSRef<CGColorSpace> rgb = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateDeviceRGB());
  // Null data and 0 bytes per row let Core Graphics allocate the memory and choose the row length.
  NSRef<CGContext> c = NSRef<CGContext>::adopt(CGBitmapContextCreate(nullptr, w, h, 8, 0, rgb.get(), info));
  CGContextSetInterpolationQuality(c.get(), quality);
  CGContextSetBlendMode(c.get(), mode);
  for (auto _ : state) {
    CGContextDrawImage(c.get(), CGRectMake(0, 0, CGFloat(w), CGFloat(h)), source.image.get());
    benchmark::DoNotOptimize(CGBitmapContextGetData(c.get()));
  }
  // The source's 24 megapixels count for each iteration, whatever the destination size: a draw of
  // 12 ms shows as 24 / 0.012 = 2000.
  state.counters["source_MPix/s"] =
      benchmark::Counter(double(kWidth * kHeight) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Reduce10xHigh_ARGB(benchmark::State& s) {
  Draw(s, kCGImageAlphaPremultipliedFirst, 600, 400, kCGInterpolationHigh, kCGBlendModeNormal);
}
void BM_Reduce10xHigh_BGRA(benchmark::State& s) {
  Draw(s, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, 600, 400, kCGInterpolationHigh,
       kCGBlendModeNormal);
}
// Factors that alias without a prefilter, at high and default quality.
void BM_Reduce1_5xHigh_BGRA(benchmark::State& s) {
  // 4000 / 1.5 is 2666.7, rounded to 2667 rows.
  Draw(s, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, 4000, 2667, kCGInterpolationHigh,
       kCGBlendModeNormal);
}
void BM_Reduce3xHigh_BGRA(benchmark::State& s) {
  Draw(s, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, 2000, 1333, kCGInterpolationHigh,
       kCGBlendModeNormal);
}
void BM_Reduce10xDefault_BGRA(benchmark::State& s) {
  // Differs from BM_Reduce10xHigh_BGRA in the interpolation quality alone, so the two times can be
  // set side by side.
  Draw(s, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, 600, 400, kCGInterpolationDefault,
       kCGBlendModeNormal);
}
void BM_SameSizeCopy_ARGB(benchmark::State& s) {
  Draw(s, kCGImageAlphaPremultipliedFirst, kWidth, kHeight, kCGInterpolationDefault, kCGBlendModeCopy);
}
void BM_SameSizeCopy_BGRA(benchmark::State& s) {
  Draw(s, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, kWidth, kHeight,
       kCGInterpolationDefault, kCGBlendModeCopy);
}
void BM_SameSizeOver_BGRA(benchmark::State& s) {
  // The same as BM_SameSizeCopy_BGRA but for the blend mode: normal mode composites by alpha,
  // where copy replaces the destination.
  Draw(s, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, kWidth, kHeight,
       kCGInterpolationDefault, kCGBlendModeNormal);
}

BENCHMARK(BM_Reduce10xHigh_ARGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reduce10xHigh_BGRA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reduce1_5xHigh_BGRA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reduce3xHigh_BGRA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reduce10xDefault_BGRA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameSizeCopy_ARGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameSizeCopy_BGRA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameSizeOver_BGRA)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
