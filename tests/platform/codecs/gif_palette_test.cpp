// The palette of a large image is found from a sample of its pixels: the
// sample must speak for the whole image, and an image with few colours
// keeps every one of them, even a colour of a single pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "codecs/Convert.h"
#include "codecs/gif/Gif.h"

namespace codecs {
namespace {

constexpr uint32_t kWidth = 800, kHeight = 400;  // above the size that is sampled

Bitmap rgb(uint32_t width, uint32_t height) {
  Bitmap b;
  EXPECT_EQ(allocate(b, Layout{width, height, 8, 3, false, ColorModel::rgb, false}), Result::ok);
  return b;
}

Bitmap decodedRgb(const Bitmap& image) {
  Bytes gif;
  EXPECT_EQ(encodeGif(image, gif, GifOptions{}), Result::ok);
  Bitmap back, plain;
  EXPECT_EQ(decodeGif(gif, back), Result::ok);
  EXPECT_EQ(convert(back, Target{8, ColorModel::rgb, Target::Alpha::drop}, plain), Result::ok);
  return plain;
}

double psnr(const Bitmap& a, const Bitmap& b, uint32_t fromRow, uint32_t toRow) {
  double sum = 0;
  for (uint32_t y = fromRow; y < toRow; ++y)
    for (size_t i = 0; i < size_t(a.width) * 3; ++i) {
      const double d = double(a.row(y)[i]) - double(b.row(y)[i]);
      sum += d * d;
    }
  const double mse = sum / (double(toRow - fromRow) * a.width * 3);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(GifPalette, ASampledPaletteServesBothHalves) {
  // Warm gradients above, cool ones below: a palette from one part only
  // would leave the other far off.
  Bitmap image = rgb(kWidth, kHeight);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint8_t* p = image.row(y) + size_t(x) * 3;
      const uint8_t u = uint8_t(x * 255 / kWidth), v = uint8_t((y % (kHeight / 2)) * 255 / (kHeight / 2));
      if (y < kHeight / 2) {
        p[0] = 255 - v / 4, p[1] = u, p[2] = v / 3;
      } else {
        p[0] = v / 3, p[1] = u / 2, p[2] = 255 - v / 4;
      }
    }
  const Bitmap back = decodedRgb(image);
  EXPECT_GT(psnr(image, back, 0, kHeight / 2), 35.0);
  EXPECT_GT(psnr(image, back, kHeight / 2, kHeight), 35.0);
}

TEST(GifPalette, FewColoursStayExactEvenInOnePixel) {
  Bitmap image = rgb(kWidth, kHeight);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      uint8_t* p = image.row(y) + size_t(x) * 3;
      const unsigned c = (x / 40) + 20 * (y / 40);  // 200 blocks, 200 colours
      p[0] = uint8_t(c), p[1] = uint8_t(255 - c), p[2] = uint8_t(c * 7);
    }
  uint8_t* lone = image.row(kHeight - 3) + size_t(kWidth - 5) * 3;  // a colour no other pixel has
  lone[0] = 250, lone[1] = 3, lone[2] = 77;
  const Bitmap back = decodedRgb(image);
  for (uint32_t y = 0; y < kHeight; ++y)
    ASSERT_EQ(0, std::memcmp(back.row(y), image.row(y), size_t(kWidth) * 3)) << "row " << y;
}

}  // namespace
}  // namespace codecs
