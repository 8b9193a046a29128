// CMYK through profiles: the codec layer's conversions match lcms2's own
// transform of the same samples, with the file's profile when it has one.
#include <gtest/gtest.h>
#include <lcms2.h>

// libjpeg's header needs the standard types first.
#include <jpeglib.h>
#include <cstdio>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/ColourConvert.h"
#include "codecs/Convert.h"
#include "codecs/jpeg/Jpeg.h"
#include "codecs/png/Png.h"
#include "colour/Profile.h"

namespace codecs {
namespace {

// Inks that the two press profiles render apart: paper, each ink, black,
// a rich black and a skin tone.
const std::vector<uint8_t> kInks = {0,   0, 0, 0, 255, 0,   0,  0,  0,  255, 0,  0,  0,  0,
                                    255, 0, 0, 0, 0,   255, 80, 60, 60, 255, 10, 60, 80, 0};

Bitmap CmykBitmap(const std::vector<uint8_t>& samples, std::vector<uint8_t> profile = {}) {
  Bitmap b;
  EXPECT_EQ(allocate(b, Layout{uint32_t(samples.size() / 4), 1, 8, 4, false, ColorModel::cmyk, false}),
            Result::ok);
  std::memcpy(b.pixels.data(), samples.data(), samples.size());
  b.iccProfile = std::move(profile);
  return b;
}

// lcms2's own 8-bit conversion of the samples into sRGB.
std::vector<uint8_t> Reference(const colour::Profile& from, const std::vector<uint8_t>& cmyk) {
  cmsHTRANSFORM t = cmsCreateTransform(from.handle(), TYPE_CMYK_8, colour::Profile::sRGB()->handle(),
                                       TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  EXPECT_NE(t, nullptr);
  std::vector<uint8_t> rgb(cmyk.size() / 4 * 3);
  cmsDoTransform(t, cmyk.data(), rgb.data(), cmsUInt32Number(cmyk.size() / 4));
  cmsDeleteTransform(t);
  return rgb;
}

std::vector<uint8_t> ToRgb8(const Bitmap& cmyk) {
  Bitmap rgb;
  EXPECT_EQ(convert(cmyk, Target{8, ColorModel::rgb, Target::Alpha::keep}, rgb), Result::ok);
  EXPECT_EQ(rgb.iccProfile, colour::Profile::sRGB()->icc());
  return rgb.pixels;
}

void ExpectWithin(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], want[i], tolerance) << "sample " << i;
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

TEST(ColourConvertTest, CmykWithoutAProfileGoesThroughTheStandardOne) {
  const colour::ProfileRef& standard = colour::Profile::genericCMYK();
  ASSERT_TRUE(standard);
  ASSERT_EQ(standard->model(), colour::Model::cmyk);
  ExpectWithin(ToRgb8(CmykBitmap(kInks)), Reference(*standard, kInks), 1);
}

TEST(ColourConvertTest, CmykWithItsOwnProfileGoesThroughThatOne) {
  // The profile built here differs from Ghostscript's press profile, so the
  // two results tell which one was used.
  const colour::ProfileRef own = colour::builtCMYK();
  ASSERT_TRUE(own);
  const std::vector<uint8_t> got = ToRgb8(CmykBitmap(kInks, own->icc()));
  ExpectWithin(got, Reference(*own, kInks), 1);
  if (!colour::Profile::genericCMYK()->sameAs(*own)) {
    EXPECT_GT(MaxDifference(got, Reference(*colour::Profile::genericCMYK(), kInks)), 4);
  }
}

TEST(ColourConvertTest, TheBuiltProfileFollowsTheInk) {
  const colour::ProfileRef own = colour::builtCMYK();
  ASSERT_TRUE(own);
  const std::vector<uint8_t> rgb = Reference(*own, kInks);
  EXPECT_GE(rgb[0], 250);  // paper is white
  EXPECT_LT(rgb[3], 40);   // cyan takes red away
  EXPECT_LT(rgb[12], 40);  // black is dark
}

TEST(ColourConvertTest, AnAdobeJpegConvertsLikeItsSamples) {
  // The encoder writes Adobe's inverted CMYK; the decoder puts it right, so
  // the decoded samples convert as any other CMYK does.
  Bitmap cmyk = CmykBitmap(std::vector<uint8_t>(8 * 8 * 4, 0));
  cmyk.width = 8, cmyk.height = 8, cmyk.bytesPerRow = 32;
  for (size_t i = 0; i < cmyk.pixels.size(); ++i)
    cmyk.pixels[i] = kInks[i % kInks.size()];
  Bytes jpeg;
  JpegOptions options;
  options.compressionFactor = 1;
  ASSERT_EQ(encodeJpeg(cmyk, jpeg, options), Result::ok);
  Bitmap decoded;
  ASSERT_EQ(decodeJpeg(jpeg, decoded), Result::ok);
  ASSERT_EQ(decoded.colorModel, ColorModel::cmyk);
  ExpectWithin(ToRgb8(decoded), Reference(*colour::Profile::genericCMYK(), decoded.pixels), 1);
}

// A YCCK JPEG as Adobe's applications write it: inverted CMYK, stored as
// YCCK, with an Adobe marker.
Bytes AdobeYcck(const Bitmap& cmyk) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = cmyk.width;
  c.image_height = cmyk.height;
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, JCS_YCCK);
  jpeg_set_quality(&c, 100, TRUE);
  // No chroma subsampling: each row of the fixture is another ink.
  for (int i = 0; i < c.num_components; ++i)
    c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(cmyk.width) * 4);
  for (uint32_t y = 0; y < cmyk.height; ++y) {
    for (size_t i = 0; i < row.size(); ++i)
      row[i] = uint8_t(255 - cmyk.row(y)[i]);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

TEST(ColourConvertTest, AnAdobeYcckJpegConvertsThroughTheProfile) {
  Bitmap cmyk;
  ASSERT_EQ(allocate(cmyk, Layout{16, 8, 8, 4, false, ColorModel::cmyk, false}), Result::ok);
  for (size_t i = 0; i < cmyk.pixels.size(); ++i)
    cmyk.pixels[i] = kInks[(i / 64 * 4 + i % 4) % kInks.size()];  // blocks of one ink
  Bitmap decoded;
  ASSERT_EQ(decodeJpeg(AdobeYcck(cmyk), decoded), Result::ok);
  ASSERT_EQ(decoded.colorModel, ColorModel::cmyk);
  // The inks come back upright (not inverted) ...
  EXPECT_LE(MaxDifference(decoded.pixels, cmyk.pixels), 8);

  // ... and convert as the profile says.
  ExpectWithin(ToRgb8(decoded), Reference(*colour::Profile::genericCMYK(), decoded.pixels), 1);
}

TEST(ColourConvertTest, AlphaPassesThrough) {
  Bitmap b;
  ASSERT_EQ(allocate(b, Layout{1, 1, 8, 5, true, ColorModel::cmyk, false}), Result::ok);
  const uint8_t px[] = {0, 0, 0, 0, 77};
  std::memcpy(b.pixels.data(), px, 5);
  Bitmap rgb;
  ASSERT_EQ(convert(b, Target{8, ColorModel::rgb, Target::Alpha::keep}, rgb), Result::ok);
  ASSERT_EQ(rgb.samplesPerPixel, 4);
  EXPECT_EQ(rgb.pixels[3], 77);
}

TEST(ColourConvertTest, AProfileStaysOnlyWithItsModel) {
  Bitmap rgb;
  ASSERT_EQ(allocate(rgb, Layout{1, 1, 8, 3, false, ColorModel::rgb, false}), Result::ok);
  rgb.iccProfile = colour::Profile::linearRGB()->icc();
  Bitmap same, grey;
  ASSERT_EQ(convert(rgb, Target{16, std::nullopt, Target::Alpha::keep}, same), Result::ok);
  EXPECT_EQ(same.iccProfile, rgb.iccProfile);
  ASSERT_EQ(convert(rgb, Target{8, ColorModel::grey, Target::Alpha::keep}, grey), Result::ok);
  EXPECT_TRUE(grey.iccProfile.empty());
}

TEST(ColourConvertTest, CmykWrittenAsPngCarriesSrgb) {
  Bytes png;
  PngOptions options;
  const Bitmap cmyk = CmykBitmap(kInks, colour::builtCMYK()->icc());
  const ByteView profile = profileToWrite(cmyk, ColorModel::rgb);
  options.iccProfile = profile;
  ASSERT_EQ(encodePng(cmyk, png, options), Result::ok);
  Bitmap back;
  ASSERT_EQ(decodePng(png, back), Result::ok);
  EXPECT_EQ(back.iccProfile, colour::Profile::sRGB()->icc());
  EXPECT_TRUE(profileToWrite(cmyk, ColorModel::grey).empty());
  EXPECT_EQ(profileToWrite(cmyk, ColorModel::cmyk).size(), cmyk.iccProfile.size());
}

}  // namespace
}  // namespace codecs
