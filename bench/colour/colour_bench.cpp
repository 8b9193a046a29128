// What colour management costs a large photograph: a 6000 x 4000 JPEG
// tagged with a wide-gamut profile, decoded, against converting its pixels
// into device RGB (sRGB) for drawing, opaque and with alpha. The conversion
// should stay well under a third of the decode.
#include <CoreGraphics/CoreGraphics.h>
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSData.h>
#include <benchmark/benchmark.h>

#include "codecs/Codecs.h"
#include "colour/Profile.h"
#include "colour/Transform.h"
#include "coregraphics/ColorTransform.h"

namespace {

constexpr uint32_t kWidth = 6000, kHeight = 4000;

codecs::Bitmap photoPixels() {
  codecs::Bitmap b;
  codecs::Layout l;
  l.width = kWidth;
  l.height = kHeight;
  l.samplesPerPixel = 3;
  codecs::allocate(b, l);
  for (uint32_t y = 0; y < l.height; ++y) {
    uint8_t* row = b.row(y);
    for (uint32_t x = 0; x < l.width; ++x) {
      row[3 * x] = uint8_t(x * 255 / l.width);
      row[3 * x + 1] = uint8_t(y * 255 / l.height);
      row[3 * x + 2] = uint8_t((x ^ y) & 0xFF);
    }
  }
  return b;
}

const codecs::Bytes& photo() {
  static const codecs::Bytes bytes = [] {
    codecs::Bytes out;
    codecs::encodeJpeg(photoPixels(), out,
                       {.compressionFactor = 0.85f, .iccProfile = colour::Profile::genericRGB()->icc()});
    return out;
  }();
  return bytes;
}

void BM_DecodeTaggedJpeg(benchmark::State& state) {
  const codecs::Bytes& jpeg = photo();
  for (auto _ : state) {
    codecs::Bitmap b;
    codecs::decode(jpeg, b);
    benchmark::DoNotOptimize(b.pixels.data());
  }
  state.SetLabel("6000x4000 JPEG, full decode");
}
BENCHMARK(BM_DecodeTaggedJpeg)->Unit(benchmark::kMillisecond);

// An image of the photograph's pixels in its profile's space, 32 bits per
// pixel (the form a bitmap hands Core Graphics).
NSRef<CGImage> taggedImage(bool alpha) {
  static const std::vector<uint8_t> pixels = [] {
    codecs::Bitmap b = photoPixels();
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
    for (size_t i = 0, o = 0; i < b.pixels.size(); i += 3, o += 4) {
      out[o] = b.pixels[i], out[o + 1] = b.pixels[i + 1], out[o + 2] = b.pixels[i + 2];
      out[o + 3] = uint8_t(i % 7 == 0 ? 128 : 255);
    }
    return out;
  }();
  const std::vector<uint8_t>& icc = colour::Profile::genericRGB()->icc();
  NSRef<NSData> data = NSRef<NSData>::adopt(NSData::alloc()->initWithBytes(icc.data(), icc.size()));
  NSRef<CGColorSpace> space = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateWithICCData(data.get()));
  NSRef<CGDataProvider> provider = NSRef<CGDataProvider>::adopt(
      CGDataProviderCreateWithData(nullptr, pixels.data(), pixels.size(), nullptr));
  return NSRef<CGImage>::adopt(CGImageCreate(kWidth, kHeight, 8, 32, kWidth * 4, space.get(),
                                             alpha ? kCGImageAlphaLast : kCGImageAlphaNoneSkipLast,
                                             provider.get(), nullptr, true, kCGRenderingIntentDefault));
}

void BM_ConvertForDrawing(benchmark::State& state) {
  const bool alpha = state.range(0) != 0;
  NSRef<CGColorSpace> device = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateDeviceRGB());
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh image each time, its drawing form made outside the timing:
    // only the colour conversion is measured.
    NSRef<CGImage> image = taggedImage(alpha);
    image->pixels();
    state.ResumeTiming();
    benchmark::DoNotOptimize(cg::PixelsInSpace(*image, device.get()));
  }
  state.SetLabel(alpha ? "24 MP generic RGB -> sRGB, with alpha" : "24 MP generic RGB -> sRGB, opaque");
}
BENCHMARK(BM_ConvertForDrawing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The transform alone, into memory already touched: what the conversion
// costs apart from taking a fresh buffer for the copy.
void BM_TransformOnly(benchmark::State& state) {
  const codecs::Bitmap b = photoPixels();
  std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4, 0);
  colour::TransformRef t =
      colour::transformFor(*colour::Profile::genericRGB(), *colour::Profile::sRGB(), TYPE_RGB_8, TYPE_BGRA_8);
  for (auto _ : state) {
    t->apply(b.pixels.data(), b.bytesPerRow, out.data(), size_t(kWidth) * 4, kWidth, kHeight);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel("24 MP generic RGB -> sRGB, transform only");
}
BENCHMARK(BM_TransformOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
