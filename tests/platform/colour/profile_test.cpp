// Profiles: identity by MD5 whatever made them, the named profiles' models,
// what is refused, and the standard CMYK profile's lookup.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdio>

#include "colour/Profile.h"

namespace colour {
namespace {

// Checks how profiles are obtained, compared and refused. Profile's named accessors, fromICC and
// fromGamma hand out references that are null on refusal, so the tests assert a reference before
// using it. Identity is tested with sameAs, mostly after a round trip through icc() and fromICC.
// The CMYK test also depends on which profile files the machine has.
TEST(ProfileTest, TheSameBytesAreTheSameProfile) {
  const ProfileRef& srgb = Profile::sRGB();
  ASSERT_TRUE(srgb);
  const ProfileRef again = Profile::fromICC(srgb->icc());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->sameAs(*srgb));
  // A profile lcms2 writes afresh (another header) is still sRGB's colours
  // but not the same bytes: it is another profile.
  const ProfileRef gamma = Profile::fromGamma(1 / 2.2, nullptr);
  ASSERT_TRUE(gamma);
  EXPECT_FALSE(gamma->sameAs(*srgb));
}

TEST(ProfileTest, NamedProfilesHaveTheirModelsAndDiffer) {
  struct Named {
    const char* what;
    const ProfileRef& profile;
    Model model;
  };
  const Named named[] = {
      {"sRGB", Profile::sRGB(), Model::rgb},
      {"generic RGB", Profile::genericRGB(), Model::rgb},
      {"linear RGB", Profile::linearRGB(), Model::rgb},
      {"generic grey", Profile::genericGrey(), Model::grey},
      {"grey 2.2", Profile::grey22(), Model::grey},
      {"sRGB grey", Profile::sRGBGrey(), Model::grey},
      {"generic CMYK", Profile::genericCMYK(), Model::cmyk},
  };
  for (size_t i = 0; i < std::size(named); ++i) {
    SCOPED_TRACE(named[i].what);
    ASSERT_TRUE(named[i].profile);
    EXPECT_EQ(named[i].profile->model(), named[i].model);
    EXPECT_FALSE(named[i].profile->description().empty());
    // Compares with the earlier entries only, so each pair is checked once: seven profiles give 21
    // comparisons.
    for (size_t j = 0; j < i; ++j)
      EXPECT_FALSE(named[i].profile->sameAs(*named[j].profile)) << named[j].what;
  }
}

TEST(ProfileTest, GreyDrawsAsRgbWithItsCurve) {
  EXPECT_TRUE(Profile::sRGBGrey()->asRGB()->sameAs(*Profile::sRGB()));
  // An RGB profile must return the very same object here, hence the pointer comparison in place of
  // sameAs.
  EXPECT_EQ(Profile::sRGB()->asRGB().get(), Profile::sRGB().get());
  const ProfileRef rgb = Profile::grey22()->asRGB();
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->model(), Model::rgb);
}

TEST(ProfileTest, WhatIsNotAProfileIsRefused) {
  std::vector<uint8_t> cut = Profile::sRGB()->icc();
  // The ICC header states the profile's total size, so data one byte short no longer agrees with
  // it.
  cut.resize(cut.size() - 1);
  std::vector<uint8_t> noise(600, 0x5A);
  EXPECT_EQ(Profile::fromICC({}), nullptr);
  EXPECT_EQ(Profile::fromICC(cut), nullptr);
  EXPECT_EQ(Profile::fromICC(noise), nullptr);
  // Lab is a valid profile this layer does not draw.
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // The first save has no buffer and just reports the length; the second fills a buffer of that
  // size.
  cmsUInt32Number length = 0;
  cmsSaveProfileToMem(lab, nullptr, &length);
  std::vector<uint8_t> bytes(length);
  cmsSaveProfileToMem(lab, bytes.data(), &length);
  cmsCloseProfile(lab);
  EXPECT_EQ(Profile::fromICC(bytes), nullptr);
  EXPECT_EQ(Profile::fromGamma(0, nullptr), nullptr);
  // NaN fails every ordered comparison, so a plain test for values at or below zero would let it
  // through.
  EXPECT_EQ(Profile::fromGamma(std::nan(""), nullptr), nullptr);
  // The white point is ordinary, but the three primaries coincide at 0.5, 0.5. They span no
  // triangle, so no RGB to XYZ matrix can be solved from them.
  const Chromaticities flat{0.3127, 0.329, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
  EXPECT_EQ(Profile::fromGamma(0.45455, &flat), nullptr);
}

TEST(ProfileTest, TheStandardCmykProfileIsAFileOrBuiltHere) {
  const ProfileRef& cmyk = Profile::genericCMYK();
  ASSERT_TRUE(cmyk);
  // Which profile genericCMYK gives depends on the machine. If a candidate path can be opened, its
  // bytes are not known here and the comparison is skipped; otherwise the result must equal
  // builtCMYK.
  bool fromFile = false;
  for (const char* path : cmykProfilePaths()) {
    if (FILE* f = std::fopen(path, "rb")) {
      std::fclose(f);
      fromFile = true;
      break;
    }
  }
  if (!fromFile) {
    EXPECT_TRUE(cmyk->sameAs(*builtCMYK()));
  }
  // The built one reads back as itself.
  const ProfileRef built = builtCMYK();
  ASSERT_TRUE(built);
  const ProfileRef read = Profile::fromICC(built->icc());
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->sameAs(*built));
}

}  // namespace
}  // namespace colour
