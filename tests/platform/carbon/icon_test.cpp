// Icon references: counting, validity, and images of icons.
#include <Carbon/Icons.h>

#include <unistd.h>

#include "ServicesTest.h"

namespace servicestest {
namespace {

using IconTest = ServicesTest;

// Follows icon references through getting, counting and releasing, and then through conversion to
// NSImage. Asking again for the same icon gives the same reference with one more owner, so each
// successful get or acquire needs its own release. After the last release the pointer may only go
// to calls that check it. Owners returns 0 when the call refuses a reference, so 0 is also its
// error value. An image adds no owner, so the icon can be released while the image stays in use.
UInt16 Owners(IconRef icon) {
  UInt16 owners = 0;
  return GetIconRefOwners(icon, &owners) == noErr ? owners : 0;
}

TEST_F(IconTest, ReferencesAreCountedAndGoneWhenTheLastOwnerReleases) {
  IconRef a = nullptr, b = nullptr;
  ASSERT_EQ(GetIconRef(kOnSystemDisk, kSystemIconsCreator, kTrashIcon, &a), noErr);
  ASSERT_EQ(GetIconRef(kOnSystemDisk, kSystemIconsCreator, kTrashIcon, &b), noErr);
  EXPECT_EQ(a, b);
  // The count is exact, so a trash icon left unreleased by an earlier test in the process would
  // upset it.
  EXPECT_EQ(Owners(a), 2);
  EXPECT_EQ(AcquireIconRef(a), noErr);
  EXPECT_EQ(Owners(a), 3);
  EXPECT_TRUE(IsValidIconRef(a));
  // Two gets and one acquire made three owners, so it takes three releases to end the reference.
  EXPECT_EQ(ReleaseIconRef(a), noErr);
  EXPECT_EQ(ReleaseIconRef(a), noErr);
  EXPECT_EQ(ReleaseIconRef(a), noErr);
  EXPECT_FALSE(IsValidIconRef(a));
  // Released too often, or never a reference: refused, nothing touched.
  EXPECT_EQ(ReleaseIconRef(a), paramErr);
  // A readable address that was never an icon, so validity cannot rest on the pointer being
  // non-null.
  int local = 0;
  EXPECT_FALSE(IsValidIconRef(reinterpret_cast<IconRef>(&local)));
  EXPECT_EQ(AcquireIconRef(nullptr), paramErr);
}

TEST_F(IconTest, UnknownTypesAndCreatorsHaveNoIcon) {
  // Starts non-null so that the null found below proves that the failed call wrote it.
  IconRef icon = reinterpret_cast<IconRef>(1);
  EXPECT_EQ(GetIconRef(kOnSystemDisk, kSystemIconsCreator, QRXFourCharCode("zzzz"), &icon), noSuchIconErr);
  EXPECT_EQ(icon, nullptr);
  EXPECT_EQ(GetIconRef(kOnSystemDisk, QRXFourCharCode("abcd"), kTrashIcon, &icon), noSuchIconErr);
  EXPECT_EQ(GetIconRef(kOnSystemDisk, kSystemIconsCreator, kTrashIcon, nullptr), paramErr);
}

TEST_F(IconTest, PathsGiveFolderAndDocumentIcons) {
  IconRef folder = nullptr, file = nullptr, none = nullptr;
  ASSERT_EQ(GetIconRefFromPathQRX("/", &folder), noErr);
  EXPECT_EQ(GetIconRefTypeQRX(folder), kGenericFolderIcon);
  // A link to the running program, so the target exists during the test; an executable gets the
  // generic document icon.
  ASSERT_EQ(GetIconRefFromPathQRX("/proc/self/exe", &file), noErr);
  EXPECT_EQ(GetIconRefTypeQRX(file), kGenericDocumentIcon);
  EXPECT_EQ(GetIconRefFromPathQRX("/no/such/path/qrx", &none), fnfErr);
  EXPECT_EQ(none, nullptr);
  ReleaseIconRef(folder);
  ReleaseIconRef(file);
}

TEST_F(IconTest, ImagesOfIconsHaveThreeSizesAndHoldNoReference) {
  const OSType types[] = {kGenericFolderIcon, kGenericDocumentIcon, kTrashIcon,  kFullTrashIcon,
                          kAlertCautionIcon,  kComputerIcon,        kLockedIcon, kUnlockedIcon};
  for (OSType type : types) {
    SCOPED_TRACE(type);
    IconRef icon = nullptr;
    ASSERT_EQ(GetIconRef(kOnSystemDisk, kSystemIconsCreator, type, &icon), noErr);
    NSRef<NSImage> image = NSRef<NSImage>::adopt(NSImage::alloc()->initWithIconRef(icon));
    ASSERT_NE(image, nullptr);
    // The one owner is the get above; making the image added none.
    EXPECT_EQ(Owners(icon), 1);
    NSArray* reps = image->representations();
    ASSERT_EQ(reps->count(), 3u);
    // The pixel counts differ but each representation measures 32 units across, so they are the
    // same picture at half, one and four pixels per unit.
    const NSInteger pixels[] = {16, 32, 128};
    for (NSUInteger i = 0; i < 3; ++i) {
      auto* rep = static_cast<NSImageRep*>(reps->objectAtIndex(i));
      EXPECT_EQ(rep->pixelsWide(), pixels[i]);
      EXPECT_EQ(rep->size().width, 32);
    }
    EXPECT_EQ(image->size().width, 32);
    EXPECT_EQ(ReleaseIconRef(icon), noErr);
  }
}

TEST_F(IconTest, TheCautionIconMatchesTheNamedImageAndIsUpright) {
  IconRef icon = nullptr;
  ASSERT_EQ(GetIconRef(kOnSystemDisk, kSystemIconsCreator, kAlertCautionIcon, &icon), noErr);
  NSRef<NSImage> image = NSRef<NSImage>::adopt(NSImage::alloc()->initWithIconRef(icon));
  // Released before any pixel is read, so the image must not depend on the icon.
  ReleaseIconRef(icon);
  ASSERT_NE(image, nullptr);
  auto* big = static_cast<NSImageRep*>(image->representations()->objectAtIndex(2));
  // In the 128-pixel representation these are the points (3, 28) and (3, 3) of a 32-pixel one,
  // scaled by four: the opaque base and the empty upper corner.
  EXPECT_EQ(PixelAt(big, 12, 112)[3], 255u);
  EXPECT_EQ(PixelAt(big, 12, 12)[3], 0u);
}

TEST_F(IconTest, AnythingButALivingReferenceGivesNoImage) {
  int local = 0;
  EXPECT_EQ(NSImage::alloc()->initWithIconRef(nullptr), nullptr);
  EXPECT_EQ(NSImage::alloc()->initWithIconRef(reinterpret_cast<IconRef>(&local)), nullptr);
  IconRef icon = nullptr;
  ASSERT_EQ(GetIconRef(kOnSystemDisk, kSystemIconsCreator, kComputerIcon, &icon), noErr);
  ReleaseIconRef(icon);
  EXPECT_EQ(NSImage::alloc()->initWithIconRef(icon), nullptr);
}

}  // namespace
}  // namespace servicestest
