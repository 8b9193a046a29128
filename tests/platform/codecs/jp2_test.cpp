// JPEG 2000: lossless round trips in both containers, lossy ones smaller
// and close.
#include <gtest/gtest.h>

#include "codecs/jp2/Jp2.h"
#include "test_images.h"

namespace codecs {
namespace {

TEST(Jp2Test, LosslessRoundTripsAreExact) {
  // Sides of 17 and 11 are odd, so a wavelet level cannot halve them evenly: 17 splits into 9 low
  // and 8 high samples, 11 into 6 and 5.
  const Layout layouts[] = {
      {17, 11, 8, 3, false, ColorModel::rgb, false},   {17, 11, 8, 4, true, ColorModel::rgb, false},
      {17, 11, 16, 1, false, ColorModel::grey, false}, {17, 11, 8, 2, true, ColorModel::grey, false},
      {17, 11, 8, 4, false, ColorModel::cmyk, false},  {3, 2, 4, 3, false, ColorModel::rgb, true}};
  for (const Layout& l : layouts) {
    Bitmap image = test::pattern(l);
    SCOPED_TRACE(test::describe(image));
    for (bool codestream : {false, true}) {
      if (codestream && l.colorModel == ColorModel::cmyk) continue;  // only a JP2 file can say CMYK
      Bytes data;
      ASSERT_EQ(encodeJp2(image, data, Jp2Options{1.0f, codestream}), Result::ok);
      // A bare codestream opens with the marker FF 4F, while a JP2 file opens with a box length
      // whose first byte is 0, so one byte tells which container was written.
      EXPECT_EQ(data[0] == 0xFF, codestream);
      Bitmap back;
      ASSERT_EQ(decodeJp2(data, back), Result::ok);
      EXPECT_EQ(back.colorModel, image.colorModel);
      EXPECT_EQ(back.hasAlpha, image.hasAlpha);
      EXPECT_EQ(test::levels(back), test::levels(image));
    }
  }
}

TEST(Jp2Test, LossyIsSmallerAndClose) {
  Bitmap image = test::pattern(Layout{96, 64, 8, 3, false, ColorModel::rgb, false}, true);
  Bytes lossless, lossy, smallest;
  ASSERT_EQ(encodeJp2(image, lossless), Result::ok);
  ASSERT_EQ(encodeJp2(image, lossy, Jp2Options{0.7f}), Result::ok);
  // Strict ordering of the three sizes shows that the factor reaches the encoder. This smallest
  // file is checked by size alone; the error bound below is for factor 0.7.
  ASSERT_EQ(encodeJp2(image, smallest, Jp2Options{0.0f}), Result::ok);
  EXPECT_LT(lossy.size(), lossless.size());
  EXPECT_LT(smallest.size(), lossy.size());
  Bitmap back;
  ASSERT_EQ(decodeJp2(lossy, back), Result::ok);
  EXPECT_LE(test::compare8(image, back).mean, 3.0);
}

}  // namespace
}  // namespace codecs
