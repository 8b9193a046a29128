// Masks of opaque desktop pictures: made on request all black, read back as
// the alpha of the picture's image and of its drawing, one level deep, and
// none for alpha pictures.
#include "PictureTest.h"

namespace {

using host::RGBA;
using namespace picture_test;

// The parameter is the format number given to desktop pictures, 1 to 6. SetUp applies it before a
// test body makes its first picture, so the pictures and their masks share it. The tests also use
// its parity: in even formats the skipped byte comes first in a pixel, in odd ones last.
class PictureMaskTest : public PictureTest, public ::testing::WithParamInterface<std::uint32_t> {
 protected:
  void SetUp() override { Configure({.desktopPictureFormat = GetParam()}); }
};

// With the flag 0 the call only looks for a mask and finds none here; with 1 it makes one. The
// order matters: asking with 1 first would leave the first expectation nothing to check.
TEST_P(PictureMaskTest, IsMadeOnRequestAllBlackAndKept) {
  host::ObjectRef p = NewPicture(4, 3);
  EXPECT_FALSE(calls.mask(p.get(), 0));
  CGImageRef before = calls.copyCGImage(p.get());

  host::ObjectRef mask = Adopt(calls.mask(p.get(), 1));
  ASSERT_TRUE(mask);
  auto facts = host::InspectPicture(mask.get());
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->width, 4);
  EXPECT_EQ(facts->height, 3);
  EXPECT_EQ(facts->format, GetParam());
  EXPECT_TRUE(facts->isMask);
  EXPECT_FALSE(facts->hasAlphaChannel);
  // Black is 0 in the three colour bytes and 255 in the skipped one, so format 6 reads 255, 0, 0,
  // 0 and format 5 reads 0, 0, 0, 255. The pixel looked at, 3, 2, is the last of the 4 by 3 mask.
  const bool first = GetParam() % 2 == 0;
  EXPECT_EQ(MemoryBytes(calls, mask.get(), 3, 2), first ? (Bytes{255, 0, 0, 0}) : (Bytes{0, 0, 0, 255}));

  // The same mask from then on, each time with a reference for the caller.
  host::ObjectRef again = Adopt(calls.mask(p.get(), 0));
  EXPECT_EQ(again, mask);
  EXPECT_TRUE(host::InspectPicture(p.get())->hasMask);
  // A mask has no mask of its own.
  EXPECT_FALSE(calls.mask(mask.get(), 1));

  // Making it changed nothing visible.
  CGImageRef after = calls.copyCGImage(p.get());
  ASSERT_TRUE(before && after);
  EXPECT_EQ(ImagePixels(before), ImagePixels(after));
  CGImageRelease(before);
  CGImageRelease(after);
}

// Alpha is 255 less the mask's red: 0 gives 255, 55 gives 200 and 255 gives 0. The last pixel has
// green and blue at 255 but red at 0, and must come out opaque, so an average of the three would
// fail.
TEST_P(PictureMaskTest, ItsInvertedRedIsTheAlphaOfThePicturesImage) {
  host::ObjectRef p = NewPicture(4, 1);
  ASSERT_TRUE(host::FillPicture(p.get(), 0, 0, 4, 1, RGBA{200, 100, 50, 255}));
  host::ObjectRef mask = Adopt(calls.mask(p.get(), 1));
  ASSERT_TRUE(mask);
  // Black, grey 55, white, and a pixel that is black in red only.
  ASSERT_TRUE(host::FillPicture(mask.get(), 1, 0, 1, 1, RGBA{55, 55, 55, 255}));
  ASSERT_TRUE(host::FillPicture(mask.get(), 2, 0, 1, 1, RGBA{255, 255, 255, 255}));
  ASSERT_TRUE(host::FillPicture(mask.get(), 3, 0, 1, 1, RGBA{0, 255, 255, 255}));

  CGImageRef image = calls.copyCGImage(p.get());
  ASSERT_TRUE(image);
  std::vector<RGBA> pixels = ImagePixels(image);
  CGImageRelease(image);
  ASSERT_EQ(pixels.size(), 4u);
  EXPECT_EQ(pixels[0], (RGBA{200, 100, 50, 255}));
  EXPECT_EQ(pixels[1].a, 200);
  // A difference of 1 is allowed because rounding can shift a colour that is combined with a
  // partial alpha.
  EXPECT_NEAR(pixels[1].r, 200, 1);
  EXPECT_EQ(pixels[2].a, 0);
  EXPECT_EQ(pixels[3], (RGBA{200, 100, 50, 255}));
}

TEST_P(PictureMaskTest, APluginWritingTheMaskClearsItsCacheAndThePictureShowsIt) {
  host::ObjectRef p = NewPicture(2, 1);
  host::ObjectRef mask = Adopt(calls.mask(p.get(), 1));
  ASSERT_TRUE(mask);
  // This image is taken before the write, so pixels kept from it would show up as a wrong alpha
  // below.
  CGImageRef image = calls.copyCGImage(p.get());
  EXPECT_EQ(ImagePixels(image).at(1).a, 255);
  CGImageRelease(image);

  const std::uint8_t r = 255;
  // With r at 255 both byte orders come to white. Pixel 1 then has alpha 255 - 255 = 0, while
  // pixel 0 keeps its black mask and stays opaque.
  WriteMemoryBytes(calls, mask.get(), 1, 0, GetParam() % 2 == 0 ? Bytes{255, r, r, r} : Bytes{r, r, r, 255});
  image = calls.copyCGImage(p.get());
  EXPECT_EQ(ImagePixels(image).at(1).a, 0);
  EXPECT_EQ(ImagePixels(image).at(0).a, 255);
  CGImageRelease(image);
}

TEST_P(PictureMaskTest, DrawingHonoursTheSourcesMask) {
  host::ObjectRef src = NewPicture(4, 2);
  ASSERT_TRUE(host::FillPicture(src.get(), 0, 0, 4, 2, kRed));
  host::ObjectRef mask = Adopt(calls.mask(src.get(), 1));
  // Columns 0 and 1 of the mask turn white and let the green destination through; columns 2 and 3
  // stay black and draw red.
  ASSERT_TRUE(host::FillPicture(mask.get(), 0, 0, 2, 2, kWhite));  // the left half is clear
  host::ObjectRef dest = NewPicture(4, 2);
  ASSERT_TRUE(host::FillPicture(dest.get(), 0, 0, 4, 2, kGreen));
  Draw(dest.get(), src.get(), 0, 0, 4, 2);
  EXPECT_EQ(host::PicturePixel(dest.get(), 0, 0), kGreen);
  EXPECT_EQ(host::PicturePixel(dest.get(), 1, 1), kGreen);
  EXPECT_EQ(host::PicturePixel(dest.get(), 2, 0), kRed);
  EXPECT_EQ(host::PicturePixel(dest.get(), 3, 1), kRed);
}

TEST_P(PictureMaskTest, DrawingIntoTheMaskShowsInThePicturesImage) {
  // A copy whose mask is drawn from a grey picture, as plugins make one.
  host::ObjectRef copy = NewPicture(2, 2);
  host::ObjectRef mask = Adopt(calls.mask(copy.get(), 1));
  // Taken and dropped at once, so that the later image has to follow the drawing and not repeat
  // this one.
  CGImageRef image = calls.copyCGImage(copy.get());
  CGImageRelease(image);
  host::ObjectRef grey = NewPicture(2, 2);
  ASSERT_TRUE(host::FillPicture(grey.get(), 0, 1, 2, 1, kBlack));  // white above, black below
  Draw(mask.get(), grey.get(), 0, 0, 2, 2, 0, 0, 2, 2);
  image = calls.copyCGImage(copy.get());
  std::vector<RGBA> pixels = ImagePixels(image);
  CGImageRelease(image);
  ASSERT_EQ(pixels.size(), 4u);
  EXPECT_EQ(pixels[0].a, 0);
  EXPECT_EQ(pixels[3].a, 255);
}

// The test's own reference keeps the mask alive. Without its picture it counts as a plain picture
// and can still be filled and read.
TEST_P(PictureMaskTest, OutlivesItsPicture) {
  host::ObjectRef p = NewPicture(2, 2);
  host::ObjectRef mask = Adopt(calls.mask(p.get(), 1));
  p.reset();
  ASSERT_TRUE(host::FillPicture(mask.get(), 0, 0, 2, 2, kWhite));
  EXPECT_FALSE(host::InspectPicture(mask.get())->isMask);
  EXPECT_EQ(host::PicturePixel(mask.get(), 1, 1), kWhite);
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureMaskTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u),
                         [](const auto& info) { return "AlphaInfo" + std::to_string(info.param); });

TEST_F(PictureTest, AlphaPicturesHaveNoMask) {
  host::CallResult made = host().construct("Picture", {host::Value(3), host::Value(3)});
  ASSERT_TRUE(made.ok());
  Obj p = made.value().object();
  EXPECT_FALSE(calls.mask(p, 1));
  EXPECT_FALSE(calls.mask(p, 0));
}

// Red at alpha 128 over blue leaves 255 * 128 / 255 = 128 of red and 255 * 127 / 255 = 127 of
// blue, give or take 2 for rounding.
TEST_F(PictureTest, DrawingHonoursTheSourcesAlpha) {
  host::CallResult made = host().construct("Picture", {host::Value(2), host::Value(1)});
  ASSERT_TRUE(made.ok());
  Obj src = made.value().object();
  ASSERT_TRUE(host::FillPicture(src, 1, 0, 1, 1, RGBA{255, 0, 0, 128}));  // pixel 0 stays clear
  host::ObjectRef dest = NewPicture(2, 1);
  ASSERT_TRUE(host::FillPicture(dest.get(), 0, 0, 2, 1, kBlue));
  Draw(dest.get(), src, 0, 0, 2, 1);
  EXPECT_EQ(host::PicturePixel(dest.get(), 0, 0), kBlue);
  RGBA blended = *host::PicturePixel(dest.get(), 1, 0);
  EXPECT_NEAR(blended.r, 128, 2);
  EXPECT_NEAR(blended.b, 127, 2);
}

}  // namespace
