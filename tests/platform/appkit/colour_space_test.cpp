// NSColorSpace over profiled Core Graphics spaces: CMYK included, made from
// ICC data, equal by profile.
#include "GraphicsTestSupport.h"

#include <AppKit/NSColorSpace.h>

namespace gfx {
namespace {

// Checks the shared colour spaces against a table of model, component count and name, then feeds
// the ICC bytes of two of them to initWithICCProfileData to build new spaces. The fixture adds
// nothing to GraphicsTest but a suite name. Spaces built from ICC bytes are adopted by NSRef,
// which takes over their release, while the shared ones are used as plain pointers and not
// released here.
class ColourSpaceTest : public GraphicsTest {};

TEST_F(ColourSpaceTest, SharedSpacesHaveTheirModelsAndNames) {
  struct Shared {
    NSColorSpace* space;
    NSColorSpaceModel model;
    NSInteger components;
    const char* name;
  };
  const Shared shared[] = {
      {NSColorSpace::sRGBColorSpace(), NSRGBColorSpaceModel, 3, "sRGB IEC61966-2.1"},
      {NSColorSpace::genericRGBColorSpace(), NSRGBColorSpaceModel, 3, "Generic RGB colorspace"},
      {NSColorSpace::genericGamma22GrayColorSpace(), NSGrayColorSpaceModel, 1,
       "Generic Gray Gamma 2.2 Profile"},
      {NSColorSpace::genericCMYKColorSpace(), NSCMYKColorSpaceModel, 4, "Generic CMYK colorspace"},
      {NSColorSpace::deviceCMYKColorSpace(), NSCMYKColorSpaceModel, 4, "Device CMYK colorspace"},
  };
  for (const Shared& k : shared) {
    SCOPED_TRACE(k.name);
    ASSERT_NE(k.space, nullptr);
    EXPECT_EQ(k.space->colorSpaceModel(), k.model);
    EXPECT_EQ(k.space->numberOfColorComponents(), k.components);
    EXPECT_TRUE(k.space->localizedName()->isEqualToString(NSString::stringWithUTF8String(k.name)));
  }
  // The device space answers null for its profile, so ICC data must be checked before it is used.
  EXPECT_EQ(NSColorSpace::deviceCMYKColorSpace()->ICCProfileData(), nullptr);
}

TEST_F(ColourSpaceTest, ASpaceFromIccDataEqualsTheSpaceOfThatProfile) {
  NSData* icc = NSColorSpace::sRGBColorSpace()->ICCProfileData();
  ASSERT_NE(icc, nullptr);
  NSRef<NSColorSpace> made = NSRef<NSColorSpace>::adopt(NSColorSpace::alloc()->initWithICCProfileData(icc));
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->isEqual(NSColorSpace::sRGBColorSpace()));
  // Equal objects must hash alike, or a set keyed by colour space would miss the match.
  EXPECT_EQ(made->hash(), NSColorSpace::sRGBColorSpace()->hash());
  EXPECT_FALSE(made->isEqual(NSColorSpace::genericRGBColorSpace()));
  // Sharing the RGB model is not enough to be equal.
  EXPECT_FALSE(made->isEqual(NSColorSpace::deviceRGBColorSpace()));
  NSData* cmyk = NSColorSpace::genericCMYKColorSpace()->ICCProfileData();
  ASSERT_NE(cmyk, nullptr);
  NSRef<NSColorSpace> press = NSRef<NSColorSpace>::adopt(NSColorSpace::alloc()->initWithICCProfileData(cmyk));
  ASSERT_TRUE(press);
  EXPECT_EQ(press->colorSpaceModel(), NSCMYKColorSpaceModel);
  const uint8_t junk[] = {1, 2, 3, 4};
  // Failed initialisation returns null, which leaves nothing to adopt. Four bytes cannot even hold
  // the 128-byte ICC header.
  EXPECT_EQ(NSColorSpace::alloc()->initWithICCProfileData(NSData::dataWithBytes(junk, sizeof junk)), nullptr);
  EXPECT_EQ(NSColorSpace::alloc()->initWithICCProfileData(nullptr), nullptr);
}

}  // namespace
}  // namespace gfx
