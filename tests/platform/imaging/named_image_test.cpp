// The standard image names and the images imageNamed: gives for them.
#include <AppKit/NSImageNames.h>

#include <string>

#include "ServicesTest.h"
#include "StandardNames.h"

namespace servicestest {
namespace {

using NamedImageTest = ServicesTest;

TEST_F(NamedImageTest, EveryNameHasItsTextAndAnImage) {
  for (const auto& n : kStandardNames) {
    SCOPED_TRACE(n.constant);
    ASSERT_NE(n.address, nullptr);
    EXPECT_EQ((*n.address)->utf8(), n.text);
    NSImage* image = NSImage::imageNamed(*n.address);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->isValid());
    EXPECT_EQ(image->size().width, 32);
    EXPECT_EQ(image->size().height, 32);
    // The same image each time, equal names or not.
    EXPECT_EQ(NSImage::imageNamed(NSString::stringWithUTF8String(n.text)), image);
    EXPECT_EQ(image->isTemplate(), std::string(n.text).ends_with("Template"));
  }
  EXPECT_EQ(NSImage::imageNamed(CFSTR("NSNoSuchImage")), nullptr);
  EXPECT_EQ(NSImage::imageNamed(nullptr), nullptr);
}

TEST_F(NamedImageTest, DrawingsLandUpright) {
  NSImage* caution = NSImage::imageNamed(NSImageNameCaution);
  ASSERT_NE(caution, nullptr);
  NSImageRep* rep = static_cast<NSImageRep*>(caution->representations()->objectAtIndex(0));
  // Yellow near the bottom left (the base), clear at the top left.
  const auto base = PixelAt(rep, 3, 28);
  EXPECT_EQ(base[0], 255u);
  EXPECT_GT(base[1], 150u);
  EXPECT_EQ(base[2], 0u);
  EXPECT_EQ(PixelAt(rep, 3, 3)[3], 0u);
  // The plus is black on clear; the folder is blue.
  NSImageRep* plus = static_cast<NSImageRep*>(
      NSImage::imageNamed(NSImageNameAddTemplate)->representations()->objectAtIndex(0));
  EXPECT_EQ(PixelAt(plus, 16, 16)[3], 255u);
  EXPECT_EQ(PixelAt(plus, 16, 16)[0], 0u);
  EXPECT_EQ(PixelAt(plus, 2, 2)[3], 0u);
  NSImageRep* folder =
      static_cast<NSImageRep*>(NSImage::imageNamed(NSImageNameFolder)->representations()->objectAtIndex(0));
  const auto blue = PixelAt(folder, 16, 16);
  EXPECT_GT(blue[2], blue[0]);
  // Names with no drawing of their own are documents: unlike the folder.
  NSImageRep* doc =
      static_cast<NSImageRep*>(NSImage::imageNamed(NSImageNameInfo)->representations()->objectAtIndex(0));
  EXPECT_EQ(PixelAt(doc, 16, 16)[0], 255u);
  EXPECT_EQ(PixelAt(doc, 16, 16)[2], 255u);
}

TEST_F(NamedImageTest, AnImageNamedByTheApplicationComesFirst) {
  NSRef<NSImage> own = NSRef<NSImage>::adopt(NSImage::alloc()->initWithSize(NSMakeSize(4, 4)));
  ASSERT_TRUE(own->setName(CFSTR("NSComputer")));
  EXPECT_EQ(NSImage::imageNamed(NSImageNameComputer), own.get());
  own->setName(nullptr);
  NSImage* system = NSImage::imageNamed(NSImageNameComputer);
  ASSERT_NE(system, nullptr);
  EXPECT_NE(system, own.get());
}

}  // namespace
}  // namespace servicestest
