// What colour management costs a large photograph: a 6000 x 4000 JPEG
// tagged with a wide-gamut profile, decoded, against converting its pixels
// into device RGB (sRGB) for drawing, opaque and with alpha. The conversion
// should cost at most 30 % of the decode: of the JPEG's for the opaque
// photograph, and of the same pixels with alpha as a PNG (the decode such
// an image has) for the ones with alpha.
#include <CoreGraphics/CoreGraphics.h>
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSData.h>
#include <benchmark/benchmark.h>

#include "codecs/Codecs.h"
#include "codecs/png/Png.h"
#include "colour/Profile.h"
#include "colour/Transform.h"
#include "coregraphics/ColorTransform.h"
#include "coregraphics/ReusedBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 6000, kHeight = 4000;

// A deterministic stand-in for a camera photograph: smooth light over the
// frame, texture at three scales (value noise), sensor grain in every
// channel, and hard-edged shapes. Gradients alone compress to almost
// nothing and decode several times faster than a photograph of the same
// size, which would flatter the conversion against the decode.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  return h ^ (h >> 15);
}
float Unit(uint32_t h) {  // [-1, 1)
  return float(h >> 8) / float(1u << 23) - 1.0f;
}
// Value noise on a lattice `cell` pixels apart, bilinear between points.
float Noise(uint32_t x, uint32_t y, uint32_t cell, uint32_t seed) {
  const uint32_t cx = x / cell, cy = y / cell;
  const float fx = float(x % cell) / float(cell), fy = float(y % cell) / float(cell);
  const float a = Unit(Hash(cx, cy, seed)), b = Unit(Hash(cx + 1, cy, seed));
  const float c = Unit(Hash(cx, cy + 1, seed)), d = Unit(Hash(cx + 1, cy + 1, seed));
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}
uint8_t Clamp8(float v) {
  return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

codecs::Bitmap syntheticPhoto() {
  codecs::Bitmap b;
  codecs::Layout l;
  l.width = kWidth;
  l.height = kHeight;
  l.samplesPerPixel = 3;
  codecs::allocate(b, l);
  for (uint32_t y = 0; y < kHeight; ++y) {
    uint8_t* row = b.row(y);
    const float sky = float(y) / float(kHeight);
    for (uint32_t x = 0; x < kWidth; ++x) {
      const float light = 150 - 90 * sky + 40 * std::sin(float(x) * 0.0011f + sky * 3.0f);
      const float texture = 34 * Noise(x, y, 40, 1) + 20 * Noise(x, y, 9, 2) + 28 * Noise(x, y, 2, 3);
      const float tint = 25 * Noise(x, y, 150, 4);
      const float base[3] = {light + texture + tint, light * 0.9f + texture,
                             light * (1.1f - sky) + texture - tint};
      for (int c = 0; c < 3; ++c)
        row[3 * x + c] = Clamp8(base[c] + 28 * Unit(Hash(x, y, 10 + uint32_t(c))));
    }
  }
  // Shapes with hard edges, over the texture.
  for (uint32_t i = 0; i < 600; ++i) {
    const uint32_t h = Hash(i, 0, 99), size = 8 + Hash(i, 1, 99) % 400;
    const uint32_t x0 = h % kWidth, y0 = (h >> 12) % kHeight;
    const uint32_t colour = Hash(i, 2, 99);
    const bool disc = (i & 1) != 0;
    for (uint32_t y = y0; y < std::min(kHeight, y0 + size); ++y) {
      uint8_t* row = b.row(y);
      for (uint32_t x = x0; x < std::min(kWidth, x0 + size); ++x) {
        const int dx = int(x - x0) - int(size / 2), dy = int(y - y0) - int(size / 2);
        if (disc && uint32_t(dx * dx + dy * dy) > size * size / 4) continue;
        for (int c = 0; c < 3; ++c)
          row[3 * x + c] = uint8_t((row[3 * x + c] + ((colour >> (8 * c)) & 0xFF)) / 2);
      }
    }
  }
  return b;
}

// The same JPEG with the profile in an APP2 marker right after its start:
// the compressed data stays as it was.
codecs::Bytes WithProfile(const codecs::Bytes& jpeg, const std::vector<uint8_t>& icc) {
  static constexpr char kTag[] = "ICC_PROFILE";
  const size_t length = 2 + sizeof kTag + 2 + icc.size();
  if (jpeg.size() < 2 || length > 0xFFFF) return jpeg;
  codecs::Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), {0xFF, 0xE2, uint8_t(length >> 8), uint8_t(length)});
  out.insert(out.end(), kTag, kTag + sizeof kTag);
  out.insert(out.end(), {1, 1});
  out.insert(out.end(), icc.begin(), icc.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// QRX_BENCH_PHOTO names a 6000 x 4000 JPEG to use instead (the peer
// benchmark corpus's photo-6000x4000.jpg); it is tagged with the profile
// the same way.
struct Photo {
  codecs::Bytes jpeg;
  codecs::Bitmap pixels;
  std::string source;
};

const Photo& photo() {
  static const Photo* const made = [] {
    auto* p = new Photo();
    const std::vector<uint8_t>& icc = colour::Profile::genericRGB()->icc();
    if (const char* path = std::getenv("QRX_BENCH_PHOTO")) {
      std::ifstream file(path, std::ios::binary);
      codecs::Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      if (codecs::decode(bytes, p->pixels) == codecs::Result::ok && p->pixels.width == kWidth &&
          p->pixels.height == kHeight && p->pixels.samplesPerPixel == 3 && p->pixels.bitsPerSample == 8) {
        p->jpeg = WithProfile(bytes, icc);
        p->source = path;
        return p;
      }
      std::fprintf(stderr, "QRX_BENCH_PHOTO: %s is no 6000 x 4000 RGB JPEG; using the synthetic one\n", path);
    }
    p->pixels = syntheticPhoto();
    codecs::encodeJpeg(p->pixels, p->jpeg, {.compressionFactor = 0.85f, .iccProfile = icc});
    p->source = "synthetic";
    return p;
  }();
  return *made;
}

const codecs::Bitmap& photoPixels() {
  return photo().pixels;
}

void BM_DecodeTaggedJpeg(benchmark::State& state) {
  const codecs::Bytes& jpeg = photo().jpeg;
  codecs::Bitmap b;
  for (auto _ : state) {
    // The last one's pixels are freed outside the timing, as in the
    // conversion below.
    state.PauseTiming();
    b = codecs::Bitmap();
    state.ResumeTiming();
    codecs::decode(jpeg, b);
    benchmark::DoNotOptimize(b.pixels.data());
  }
  state.SetLabel("6000x4000 JPEG of " + std::to_string(jpeg.size() / 1024) + " KiB (" + photo().source +
                 "), full decode");
}
BENCHMARK(BM_DecodeTaggedJpeg)->Unit(benchmark::kMillisecond);

// How the bench's images cover: opaque; every seventh pixel half covered
// (the worst case for a loop that branches on alpha); or a cut-out as
// photographs with alpha have one, opaque but for a clear rectangle and a
// soft-edged hole (as the corpus's RGBA PNG).
enum Cover : int { kOpaque, kScattered, kCutOut };

uint8_t AlphaAt(Cover cover, uint32_t x, uint32_t y) {
  switch (cover) {
    case kOpaque:
      return 255;
    case kScattered:
      return (size_t(y) * kWidth + x) % 7 == 0 ? 128 : 255;
    case kCutOut: {
      if (x > kWidth * 55 / 100 && x < kWidth * 90 / 100 && y > kHeight / 10 && y < kHeight * 45 / 100)
        return 0;
      const double dx = double(x) - kWidth * 0.25, dy = double(y) - kHeight * 0.7, r = kHeight * 0.22;
      const double d = std::sqrt(dx * dx + dy * dy) / r;
      return d >= 1 ? 255 : uint8_t(std::lround(255 * d));
    }
  }
  return 255;
}

// The photograph's pixels with alpha after each, 32 bits per pixel (the
// form a bitmap hands Core Graphics).
const std::vector<uint8_t>& pixelsWithAlpha(Cover cover) {
  static std::vector<uint8_t> pixels[3];
  if (pixels[cover].empty()) {
    const codecs::Bitmap& b = photoPixels();
    std::vector<uint8_t>& out = pixels[cover];
    out.resize(size_t(kWidth) * kHeight * 4);
    size_t o = 0;
    for (uint32_t y = 0; y < kHeight; ++y) {
      const uint8_t* p = b.row(y);
      for (uint32_t x = 0; x < kWidth; ++x, p += 3, o += 4) {
        out[o] = p[0], out[o + 1] = p[1], out[o + 2] = p[2];
        out[o + 3] = AlphaAt(cover, x, y);
      }
    }
  }
  return pixels[cover];
}

// The cut-out photograph as a tagged PNG: the decode an image with alpha
// has (a JPEG has none), against which its conversion is measured.
void BM_DecodeTaggedPngWithAlpha(benchmark::State& state) {
  static const codecs::Bytes png = [] {
    codecs::Bitmap b;
    codecs::Layout l;
    l.width = kWidth;
    l.height = kHeight;
    l.samplesPerPixel = 4;
    l.hasAlpha = true;
    codecs::allocate(b, l);
    const std::vector<uint8_t>& pixels = pixelsWithAlpha(kCutOut);
    for (uint32_t y = 0; y < kHeight; ++y)
      std::copy_n(pixels.data() + size_t(y) * kWidth * 4, size_t(kWidth) * 4, b.row(y));
    b.iccProfile = colour::Profile::genericRGB()->icc();
    codecs::Bytes out;
    codecs::encodePng(b, out);
    return out;
  }();
  codecs::Bitmap b;
  for (auto _ : state) {
    state.PauseTiming();
    b = codecs::Bitmap();
    state.ResumeTiming();
    codecs::decode(png, b);
    benchmark::DoNotOptimize(b.pixels.data());
  }
  state.SetLabel("6000x4000 RGBA PNG of " + std::to_string(png.size() / 1024) + " KiB (" + photo().source +
                 ", a cut-out), full decode");
}
BENCHMARK(BM_DecodeTaggedPngWithAlpha)->Unit(benchmark::kMillisecond);

// An image of them in the photograph's profile's space.
NSRef<CGImage> taggedImage(Cover cover) {
  const std::vector<uint8_t>& pixels = pixelsWithAlpha(cover);
  const std::vector<uint8_t>& icc = colour::Profile::genericRGB()->icc();
  NSRef<NSData> data = NSRef<NSData>::adopt(NSData::alloc()->initWithBytes(icc.data(), icc.size()));
  NSRef<CGColorSpace> space = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateWithICCData(data.get()));
  NSRef<CGDataProvider> provider = NSRef<CGDataProvider>::adopt(
      CGDataProviderCreateWithData(nullptr, pixels.data(), pixels.size(), nullptr));
  return NSRef<CGImage>::adopt(CGImageCreate(kWidth, kHeight, 8, 32, kWidth * 4, space.get(),
                                             cover != kOpaque ? kCGImageAlphaLast : kCGImageAlphaNoneSkipLast,
                                             provider.get(), nullptr, true, kCGRenderingIntentDefault));
}

void BM_ConvertForDrawing(benchmark::State& state) {
  const Cover cover = Cover(state.range(0));
  NSRef<CGColorSpace> device = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateDeviceRGB());
  NSRef<CGImage> image;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh image each time, its drawing form made and the last one
    // freed outside the timing: only the colour conversion is measured.
    // The last copy's memory serves the next (as for a program that draws
    // one large image after another); only the first takes fresh pages.
    image = NSRef<CGImage>();
    image = taggedImage(cover);
    image->pixels();
    state.ResumeTiming();
    benchmark::DoNotOptimize(cg::PixelsInSpace(*image, device.get()));
  }
  static const char* const kLabels[] = {"opaque", "with alpha, every 7th pixel half covered",
                                        "with alpha, a cut-out"};
  state.SetLabel(std::string("24 MP generic RGB -> sRGB, ") + kLabels[cover]);
}
BENCHMARK(BM_ConvertForDrawing)
    ->Arg(kOpaque)
    ->Arg(kScattered)
    ->Arg(kCutOut)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same into fresh memory, as the first conversion of a process: the
// kept buffers are held elsewhere while it runs, so that its copy takes
// pages the kernel has still to fault in and zero.
void BM_ConvertForDrawingFresh(benchmark::State& state) {
  const Cover cover = Cover(state.range(0));
  NSRef<CGColorSpace> device = NSRef<CGColorSpace>::adopt(CGColorSpaceCreateDeviceRGB());
  NSRef<CGImage> image;
  std::vector<cg::ReusedBuffer> held;
  for (auto _ : state) {
    state.PauseTiming();
    held.clear();
    image = NSRef<CGImage>();
    image = taggedImage(cover);
    image->pixels();
    for (uint64_t reuses = cg::ReusedBuffer::reuses();;) {
      held.push_back(cg::ReusedBuffer::take(size_t(kWidth) * kHeight * 4));
      if (cg::ReusedBuffer::reuses() == reuses) break;
      reuses = cg::ReusedBuffer::reuses();
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(cg::PixelsInSpace(*image, device.get()));
  }
  state.SetLabel(std::string("24 MP generic RGB -> sRGB, ") +
                 (cover == kOpaque ? "opaque" : "with alpha, a cut-out") + ", into fresh memory");
}
BENCHMARK(BM_ConvertForDrawingFresh)
    ->Arg(kOpaque)
    ->Arg(kCutOut)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The transform alone, into memory already touched: what the conversion
// costs apart from taking a fresh buffer for the copy.
void BM_TransformOnly(benchmark::State& state) {
  const codecs::Bitmap& b = photoPixels();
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

// The same for pixels with alpha into premultiplied ones, as the
// conversion for drawing does them: from straight alpha (a bitmap's own
// bytes) or premultiplied (an image's drawing form; the bench's colour is
// not below its alpha, which costs the same).
void BM_PremultiplyingTransformOnly(benchmark::State& state) {
  const Cover cover = Cover(state.range(0));
  const auto input = colour::Transform::Input(state.range(1));
  const std::vector<uint8_t>& in = pixelsWithAlpha(cover);
  std::vector<uint8_t> out(in.size(), 0);
  colour::TransformRef t = colour::transformFor(*colour::Profile::genericRGB(), *colour::Profile::sRGB(),
                                                TYPE_RGBA_8, TYPE_BGRA_8);
  const size_t stride = size_t(kWidth) * 4;
  for (auto _ : state) {
    colour::forEachBand(kWidth, kHeight, [&](uint32_t y0, uint32_t y1) {
      t->premultipliedRows(in.data() + y0 * stride, stride, out.data() + y0 * stride, stride, kWidth, y1 - y0,
                           input);
    });
    benchmark::DoNotOptimize(out.data());
  }
  static const char* const kLabels[] = {"opaque", "every 7th pixel half covered", "a cut-out"};
  state.SetLabel(std::string("24 MP generic RGB -> sRGB premultiplied, transform only, from ") +
                 (input == colour::Transform::Input::straight ? "straight, " : "premultiplied, ") +
                 kLabels[cover]);
}
BENCHMARK(BM_PremultiplyingTransformOnly)
    ->ArgsProduct({{kOpaque, kScattered, kCutOut},
                   {int(colour::Transform::Input::straight), int(colour::Transform::Input::premultiplied)}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
