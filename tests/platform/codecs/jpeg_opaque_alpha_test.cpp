// An 8-bit RGB bitmap whose alpha is opaque everywhere (a canvas drawn on
// white) goes to libjpeg as it is, alpha first or last, premultiplied or
// not: the file is the one its RGB pixels alone give. One translucent pixel
// and the caller has to flatten.
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/Convert.h"
#include "codecs/jpeg/Jpeg.h"
#include "test_images.h"

namespace codecs {
namespace {

TEST(JpegOpaqueAlpha, IsSkippedWithoutChangingTheFile) {
  const Bitmap rgb = test::pattern(Layout{33, 17, 8, 3, false, ColorModel::rgb, false}, true);
  Bytes expected;
  ASSERT_EQ(encodeJpeg(rgb, expected), Result::ok);
  for (bool first : {false, true})
    for (bool premultiplied : {false, true}) {
      SCOPED_TRACE(testing::Message() << "alpha first " << first << ", premultiplied " << premultiplied);
      Bitmap rgba;
      ASSERT_EQ(allocate(rgba, Layout{33, 17, 8, 4, true, ColorModel::rgb, false}), Result::ok);
      rgba.alphaFirst = first;
      rgba.alphaPremultiplied = premultiplied;
      for (uint32_t y = 0; y < rgb.height; ++y)
        for (uint32_t x = 0; x < rgb.width; ++x) {
          uint8_t* p = rgba.row(y) + x * 4;
          p[first ? 0 : 3] = 255;
          std::memcpy(p + (first ? 1 : 0), rgb.row(y) + x * 3, 3);
        }
      Bytes jpeg;
      ASSERT_EQ(encodeJpeg(rgba, jpeg), Result::ok);
      EXPECT_EQ(jpeg, expected);
      rgba.row(16)[first ? 32 * 4 : 32 * 4 + 3] = 254;
      EXPECT_EQ(encodeJpeg(rgba, jpeg), Result::unsupported);
    }
}

}  // namespace
}  // namespace codecs
