// Reductions and enlargements against an exact resampling computed here in
// double precision: a separable Lanczos-3 whose taps beyond the edges
// repeat the edge pixels, on the same pixel grid the drawing uses.
#include "GraphicsTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace gfx;

namespace {

class ResampleTest : public GraphicsTest {};

// A grey image as doubles, rows from the top.
struct Grey {
  size_t w = 0, h = 0;
  std::vector<double> v;
  double at(long x, long y) const {
    x = std::clamp(x, 0L, long(w) - 1), y = std::clamp(y, 0L, long(h) - 1);
    return v[size_t(y) * w + size_t(x)];
  }
};

Grey MakeGrey(size_t w, size_t h, const std::function<double(size_t, size_t)>& f) {
  Grey g{w, h, std::vector<double>(w * h)};
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x)
      g.v[y * w + x] = std::round(std::clamp(f(x, y), 0.0, 255.0));
  return g;
}

Image ImageOf(const Grey& g, bool interpolate = true) {
  std::vector<uint8_t> bytes(g.w * g.h * 4);
  for (size_t i = 0; i < g.w * g.h; ++i) {
    const auto v = uint8_t(g.v[i]);
    bytes[i * 4] = 255, bytes[i * 4 + 1] = v, bytes[i * 4 + 2] = v, bytes[i * 4 + 3] = v;
  }
  return MakeImage(g.w, g.h, 8, 32, g.w * 4, Rgb().get(), kCGImageAlphaPremultipliedFirst, bytes, nullptr,
                   interpolate);
}

double Sinc(double x) {
  return x == 0 ? 1 : std::sin(M_PI * x) / (M_PI * x);
}

// The weights of one axis: destination pixel i of n covers source
// [i * scale, (i + 1) * scale).
std::vector<std::vector<std::pair<long, double>>> Weights(size_t n, double scale) {
  const double footprint = std::max(1.0, scale);
  std::vector<std::vector<std::pair<long, double>>> out(n);
  for (size_t i = 0; i < n; ++i) {
    const double centre = (double(i) + 0.5) * scale;
    double sum = 0;
    for (long k = long(std::floor(centre - 3 * footprint)) - 1; k <= long(std::ceil(centre + 3 * footprint));
         ++k) {
      const double d = std::fabs(k + 0.5 - centre) / footprint;
      const double w = d < 3 ? Sinc(d) * Sinc(d / 3) : 0;
      if (w != 0) out[i].push_back({k, w}), sum += w;
    }
    for (auto& [k, w] : out[i])
      w /= sum;
  }
  return out;
}

Grey ExactLanczos(const Grey& g, size_t w, size_t h) {
  const auto wx = Weights(w, double(g.w) / double(w)), wy = Weights(h, double(g.h) / double(h));
  Grey out{w, h, std::vector<double>(w * h)};
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      double sum = 0;
      for (auto [ky, vy] : wy[y])
        for (auto [kx, vx] : wx[x])
          sum += vy * vx * g.at(kx, ky);
      out.v[y * w + x] = std::clamp(sum, 0.0, 255.0);
    }
  return out;
}

// The red channel of a context as doubles.
Grey Drawn(CGContextRef c) {
  const size_t w = CGBitmapContextGetWidth(c), h = CGBitmapContextGetHeight(c);
  Grey g{w, h, std::vector<double>(w * h)};
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x)
      g.v[y * w + x] = At(c, x, y)[1];
  return g;
}

Grey Draw(const Image& image, size_t w, size_t h, CGInterpolationQuality quality) {
  Context c = MakeContext(w, h);
  CGContextSetInterpolationQuality(c.get(), quality);
  CGContextDrawImage(c.get(), CGRectMake(0, 0, CGFloat(w), CGFloat(h)), image.get());
  return Drawn(c.get());
}

double Psnr(const Grey& a, const Grey& b) {
  double sum = 0;
  for (size_t i = 0; i < a.v.size(); ++i)
    sum += (a.v[i] - b.v[i]) * (a.v[i] - b.v[i]);
  const double mse = sum / double(a.v.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::pair<double, double> Range(const Grey& g) {
  auto [lo, hi] = std::minmax_element(g.v.begin(), g.v.end());
  return {*lo, *hi};
}

Grey Checkerboard(size_t n) {
  return MakeGrey(n, n, [](size_t x, size_t y) { return (x + y) % 2 ? 255.0 : 0.0; });
}

// A zone plate: rings whose frequency grows with the distance from the
// centre, reaching half a cycle per pixel at the edges.
Grey ZonePlate(size_t n) {
  return MakeGrey(n, n, [n](size_t x, size_t y) {
    const double dx = double(x) - double(n) / 2 + 0.5, dy = double(y) - double(n) / 2 + 0.5;
    return 127.5 + 127.5 * std::cos(M_PI * (dx * dx + dy * dy) / double(n));
  });
}

// A one-pixel checkerboard reduced by any factor from 1.5 up is an even grey
// at every quality above none, and close to the exact result at high.
TEST_F(ResampleTest, CheckerboardReducesToEvenGreyAtEveryFactor) {
  struct Case {
    size_t out;
    CGInterpolationQuality quality;
    double spread;  // largest distance from mid-grey
  };
  const size_t n = 96;
  const Case cases[] = {
      {64, kCGInterpolationHigh, 2},    {48, kCGInterpolationHigh, 2},   {38, kCGInterpolationHigh, 2},
      {32, kCGInterpolationHigh, 2},    {26, kCGInterpolationHigh, 2},   {24, kCGInterpolationHigh, 2},
      {13, kCGInterpolationHigh, 2},    {64, kCGInterpolationMedium, 2}, {64, kCGInterpolationDefault, 3},
      {38, kCGInterpolationDefault, 3}, {64, kCGInterpolationLow, 3},    {26, kCGInterpolationLow, 3},
  };
  Grey board = Checkerboard(n);
  Image image = ImageOf(board);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << n << " -> " << k.out << ", quality " << k.quality);
    Grey got = Draw(image, k.out, k.out, k.quality);
    // The edges repeat outward as stripes, which the filter may keep a
    // little of; inside, the board is grey.
    double lo = 255, hi = 0;
    for (size_t y = 3; y + 3 < k.out; ++y)
      for (size_t x = 3; x + 3 < k.out; ++x)
        lo = std::min(lo, got.v[y * k.out + x]), hi = std::max(hi, got.v[y * k.out + x]);
    EXPECT_GE(lo, 127.5 - k.spread);
    EXPECT_LE(hi, 127.5 + k.spread);
    if (k.quality == kCGInterpolationHigh) {
      EXPECT_GE(Psnr(got, ExactLanczos(board, k.out, k.out)), 50);
    }
  }
}

// A zone plate reduced by whole and broken factors, square and not, is
// within a little of the exact Lanczos-3 result: no moire of its own.
TEST_F(ResampleTest, ZonePlateMatchesTheExactReduction) {
  struct Case {
    size_t w, h;
  };
  const Case cases[] = {{128, 128}, {85, 85}, {64, 64}, {77, 41}, {40, 40}, {25, 60}, {170, 100}};
  Grey plate = ZonePlate(256);
  Image image = ImageOf(plate);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << " x " << k.h);
    Grey got = Draw(image, k.w, k.h, kCGInterpolationHigh);
    EXPECT_GE(Psnr(got, ExactLanczos(plate, k.w, k.h)), 45);
  }
}

// Edges, odd sizes and one-pixel results: a smooth image against the exact
// result, and a flat one stays exactly flat.
TEST_F(ResampleTest, EdgesOddSizesAndSinglePixels) {
  struct Case {
    size_t sw, sh, w, h;
  };
  const Case cases[] = {{101, 37, 13, 5}, {37, 101, 5, 13}, {7, 5, 1, 1},   {9, 1, 2, 1},
                        {1, 9, 1, 4},     {64, 3, 9, 2},    {50, 50, 49, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.sw << " x " << k.sh << " -> " << k.w << " x " << k.h);
    Grey ramp = MakeGrey(k.sw, k.sh, [&](size_t x, size_t y) {
      return 20 + 200.0 * (double(x) / double(k.sw)) * (0.5 + 0.5 * double(y) / double(k.sh));
    });
    EXPECT_GE(Psnr(Draw(ImageOf(ramp), k.w, k.h, kCGInterpolationHigh), ExactLanczos(ramp, k.w, k.h)), 45);
    Grey flat = MakeGrey(k.sw, k.sh, [](size_t, size_t) { return 77.0; });
    auto [lo, hi] = Range(Draw(ImageOf(flat), k.w, k.h, kCGInterpolationHigh));
    EXPECT_EQ(lo, 77);
    EXPECT_EQ(hi, 77);
  }
}

// Reduced at any quality and factor, flipped or not, the top half of an
// image stays on top.
TEST_F(ResampleTest, ReductionsKeepTheTopHalfOnTop) {
  Image image = TopRedBottomBlue(60, 40);
  for (CGInterpolationQuality quality : {kCGInterpolationDefault, kCGInterpolationLow, kCGInterpolationHigh})
    for (size_t side : {8u, 26u})
      for (bool flipped : {false, true}) {
        SCOPED_TRACE(testing::Message() << "quality " << quality << ", " << side << ", flipped " << flipped);
        Context c = MakeContext(side, side);
        CGContextSetInterpolationQuality(c.get(), quality);
        if (flipped) {
          CGContextTranslateCTM(c.get(), 0, CGFloat(side));
          CGContextScaleCTM(c.get(), 1, -1);
        }
        CGContextDrawImage(c.get(), CGRectMake(0, 0, CGFloat(side), CGFloat(side)), image.get());
        const Pixel top = At(c.get(), side / 2, 0), bottom = At(c.get(), side / 2, side - 1);
        EXPECT_EQ(top, flipped ? kBlue : kRed);
        EXPECT_EQ(bottom, flipped ? kRed : kBlue);
      }
}

// A part of an image, reduced into a rectangle away from the origin, is
// the exact reduction of that part.
TEST_F(ResampleTest, PartsAndOffsetsReduceExactly) {
  Grey plate = ZonePlate(128);
  Image image = ImageOf(plate);
  // The lower-left quarter (y up) is the rows [64, 128) of the image.
  Grey quarter = MakeGrey(64, 64, [&](size_t x, size_t y) { return plate.at(long(x), long(y) + 64); });
  Context c = MakeContext(40, 30);
  CGContextSetInterpolationQuality(c.get(), kCGInterpolationHigh);
  QRXContextDrawImageFromRect(c.get(), CGRectMake(5, 3, 24, 24), image.get(), CGRectMake(0, 0, 64, 64));
  Grey got{24, 24, std::vector<double>(24 * 24)};
  for (size_t y = 0; y < 24; ++y)
    for (size_t x = 0; x < 24; ++x)
      got.v[y * 24 + x] = At(c.get(), x + 5, y + 3)[1];
  EXPECT_GE(Psnr(got, ExactLanczos(quarter, 24, 24)), 45);
  EXPECT_EQ(At(c.get(), 4, 10)[0], 0);  // nothing outside the rectangle
  EXPECT_EQ(At(c.get(), 29, 10)[0], 0);
}

// An image made to be drawn without interpolation keeps its hard pixels
// when reduced, whatever the context's quality; so does interpolation off.
TEST_F(ResampleTest, ImagesThatAskForNoInterpolationAreNotFiltered) {
  Grey board = Checkerboard(64);
  for (auto [interpolate, quality] :
       {std::pair{false, kCGInterpolationHigh}, std::pair{false, kCGInterpolationDefault},
        std::pair{true, kCGInterpolationNone}}) {
    SCOPED_TRACE(testing::Message() << interpolate << ", quality " << quality);
    Grey got = Draw(ImageOf(board, interpolate), 24, 24, quality);
    for (double v : got.v)
      EXPECT_TRUE(v == 0 || v == 255) << v;
  }
}

// An image mask that asks for interpolation is filtered like any image: a
// checkerboard mask reduced paints the fill colour at half coverage.
TEST_F(ResampleTest, InterpolatedMasksAreFilteredToo) {
  std::vector<uint8_t> samples(64 * 64);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = (i % 64 + i / 64) % 2 ? 255 : 0;
  Image mask = MakeMask(64, 64, samples, true);
  for (CGInterpolationQuality quality : {kCGInterpolationDefault, kCGInterpolationHigh}) {
    SCOPED_TRACE(quality);
    Context c = MakeContext(24, 24);
    CGContextSetInterpolationQuality(c.get(), quality);
    CGContextSetRGBFillColor(c.get(), 0, 0, 1, 1);
    CGContextDrawImage(c.get(), CGRectMake(0, 0, 24, 24), mask.get());
    for (size_t y = 3; y < 21; ++y)
      for (size_t x = 3; x < 21; ++x)
        EXPECT_LE(Diff(At(c.get(), x, y)[0], 128), 3) << x << ", " << y;
  }
}

// Enlargement at high quality stays smooth and bounded by its source.
TEST_F(ResampleTest, EnlargementAtHighQualityIsSmooth) {
  Grey ramp = MakeGrey(4, 1, [](size_t x, size_t) { return 40.0 + 50.0 * double(x); });
  Grey got = Draw(ImageOf(ramp), 16, 1, kCGInterpolationHigh);
  for (size_t x = 1; x < 16; ++x)
    EXPECT_GE(got.v[x], got.v[x - 1]);
  EXPECT_GE(got.v[0], 40);
  EXPECT_LE(got.v[15], 190);
}

}  // namespace
