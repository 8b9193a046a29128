// The standard image names, named images, the pasteboard and icons, as host
// code reaches them.
#include "PluginTest.h"

#include <AppKit/NSPasteboard.h>
#include <Carbon/Icons.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>

namespace qrxtest {
namespace {

using ServicesTest = PluginTest;

// The sixty names, in table order, with whether only newer systems have them.
const struct {
  // Serves twice: with " as string" added it is the declaration to call, and with its prefix cut
  // it gives the expected text.
  const char* name;
  // True means that the getter is expected to return an empty string unless NewerSystem() holds.
  // False means that the text is expected on either system.
  bool weak;
} kNames[] = {
    {"NSImageNameQuickLookTemplate", false},
    {"NSImageNameBluetoothTemplate", false},
    {"NSImageNameIChatTheaterTemplate", false},
    {"NSImageNameSlideshowTemplate", false},
    {"NSImageNameActionTemplate", false},
    {"NSImageNameSmartBadgeTemplate", false},
    {"NSImageNameIconViewTemplate", false},
    {"NSImageNameListViewTemplate", false},
    {"NSImageNameColumnViewTemplate", false},
    {"NSImageNameFlowViewTemplate", false},
    {"NSImageNamePathTemplate", false},
    {"NSImageNameInvalidDataFreestandingTemplate", false},
    {"NSImageNameLockLockedTemplate", false},
    {"NSImageNameLockUnlockedTemplate", false},
    {"NSImageNameGoRightTemplate", false},
    {"NSImageNameGoLeftTemplate", false},
    {"NSImageNameRightFacingTriangleTemplate", false},
    {"NSImageNameLeftFacingTriangleTemplate", false},
    {"NSImageNameAddTemplate", false},
    {"NSImageNameRemoveTemplate", false},
    {"NSImageNameRevealFreestandingTemplate", false},
    {"NSImageNameFollowLinkFreestandingTemplate", false},
    {"NSImageNameEnterFullScreenTemplate", false},
    {"NSImageNameExitFullScreenTemplate", false},
    {"NSImageNameStopProgressTemplate", false},
    {"NSImageNameStopProgressFreestandingTemplate", false},
    {"NSImageNameRefreshTemplate", false},
    {"NSImageNameRefreshFreestandingTemplate", false},
    {"NSImageNameBonjour", false},
    {"NSImageNameComputer", false},
    {"NSImageNameFolderBurnable", false},
    {"NSImageNameFolderSmart", false},
    {"NSImageNameFolder", true},
    {"NSImageNameNetwork", false},
    {"NSImageNameDotMac", false},
    {"NSImageNameMobileMe", true},
    {"NSImageNameMultipleDocuments", false},
    {"NSImageNameUserAccounts", false},
    {"NSImageNamePreferencesGeneral", false},
    {"NSImageNameAdvanced", false},
    {"NSImageNameInfo", false},
    {"NSImageNameFontPanel", false},
    {"NSImageNameColorPanel", false},
    {"NSImageNameUser", false},
    {"NSImageNameUserGroup", false},
    {"NSImageNameEveryone", false},
    {"NSImageNameUserGuest", true},
    {"NSImageNameMenuOnStateTemplate", true},
    {"NSImageNameMenuMixedStateTemplate", true},
    {"NSImageNameApplicationIcon", true},
    {"NSImageNameTrashEmpty", true},
    {"NSImageNameTrashFull", true},
    {"NSImageNameHomeTemplate", true},
    {"NSImageNameBookmarksTemplate", true},
    {"NSImageNameCaution", true},
    {"NSImageNameStatusAvailable", true},
    {"NSImageNameStatusPartiallyAvailable", true},
    {"NSImageNameStatusUnavailable", true},
    {"NSImageNameStatusNone", true},
    {"NSImageNameShareTemplate", true},
};

// Calls the getters one by one through the host, so a getter wired to the wrong name fails under
// its own trace.
TEST_F(ServicesTest, EveryNameGetterGivesItsTextWhereTheSystemHasIt) {
  for (const auto& n : kNames) {
    SCOPED_TRACE(n.name);
    const std::string name = n.name;
    const host::CallResult result = Shared(name + " as string");
    // An empty string is a valid answer for a weak name, but a failed call or a raised exception
    // is not, so both are ruled out before the value is read.
    ASSERT_TRUE(result.ok() && !result.raised()) << result.describe();
    if (n.weak && !NewerSystem()) {
      // A nil string reaches host code as the empty string.
      EXPECT_EQ(result.value().asString(), "");
    } else {
      // "NSImageName" has 11 characters, so the cut leaves what follows it: "NSImageNameComputer"
      // becomes "Computer" and then "NSComputer".
      EXPECT_EQ(result.value().asString(), "NS" + name.substr(11));
    }
  }
}

// The first result stays in scope while the same name is looked up again, once through the
// getter's value and once as the literal "NSComputer".
TEST_F(ServicesTest, NamedImageIsTheSameHostObjectWhileItLives) {
  const host::Value name = Shared("NSImageNameComputer as string").value();
  const host::CallResult first = Shared("imageNamed(name as string) as NSImageQRX", {name});
  ASSERT_TRUE(first.ok() && !first.raised()) << first.describe();
  // Checked before ImageOf, since the lines below call methods on the native image.
  ASSERT_FALSE(first.value().isNil());
  EXPECT_TRUE(ImageOf(first.value())->isValid());
  EXPECT_EQ(ImageOf(first.value())->size().width, 32);
  const host::CallResult second =
      Shared("imageNamed(name as string) as NSImageQRX", {host::Value("NSComputer")});
  ASSERT_TRUE(second.ok() && !second.raised()) << second.describe();
  // The native image must be the same in both results, with or without the companion. Identity of
  // the host objects is a stronger demand and is made just where the companion is present.
  EXPECT_EQ(HandleOf(second.value()), HandleOf(first.value()));
  if (CompanionPresent()) {
    EXPECT_EQ(second.value().object(), first.value().object());
  }
  // A name that no image has gives nil as a normal result, with no exception raised.
  const host::CallResult unknown =
      Shared("imageNamed(name as string) as NSImageQRX", {host::Value("NSNoSuch")});
  ASSERT_TRUE(unknown.ok() && !unknown.raised()) << unknown.describe();
  EXPECT_TRUE(unknown.value().isNil());
}

TEST_F(ServicesTest, PasteboardTypeListsAreCocoasInItsOrder) {
  const struct {
    const char* declaration;
    // A pointer to the static Cocoa method, called at test time. The expected list comes from the
    // running system and not from a copy kept here.
    NSArray* (*list)();
  } cases[] = {
      {"imageUnfilteredPasteboardTypes as string()", &NSImage::imageUnfilteredPasteboardTypes},
      {"imagePasteboardTypes as string()", &NSImage::imagePasteboardTypes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declaration);
    ExpectSharedList(c.declaration, c.list());
  }
}

TEST_F(ServicesTest, ImageFromTheGeneralPasteboard) {
  NSPasteboard* pb = NSPasteboard::generalPasteboard();
  // The general pasteboard is shared state, so what an earlier user left there must go before the
  // empty case means anything. The test clears it again at the end for those who come after.
  pb->clearContents();
  // The same host object is used for the failing and the succeeding call, which shows that a
  // failed initWithPasteboard does not keep a later one from working.
  const host::Value image = host().construct("NSImageQRX", {}).value();
  EXPECT_FALSE(Shared("canInitWithPasteboard as boolean").value().asBool());
  EXPECT_FALSE(Call(image, "initWithPasteboard as boolean").value().asBool());
  EXPECT_EQ(HandleOf(image), 0);

  const std::vector<std::uint8_t> tiff = TestImage(0);
  // TIFF data is enough for both the query and the initialiser to change their answer from false
  // to true.
  pb->setData(NSData::dataWithBytes(tiff.data(), tiff.size()), NSPasteboardTypeTIFF);
  EXPECT_TRUE(Shared("canInitWithPasteboard as boolean").value().asBool());
  const host::CallResult ok = Call(image, "initWithPasteboard as boolean");
  ASSERT_TRUE(ok.ok() && !ok.raised()) << ok.describe();
  EXPECT_TRUE(ok.value().asBool());
  // Needs to stop the test on 0, because the next line uses the native image behind the handle.
  ASSERT_NE(HandleOf(image), 0);
  EXPECT_EQ(ImageOf(image)->size().width, kTestWidth);
  pb->clearContents();
}

TEST_F(ServicesTest, ImageFromAnIconHandle) {
  IconRef icon = nullptr;
  // The caller owns the reference that GetIconRef returns. The owner count and the release further
  // down rely on that.
  ASSERT_EQ(GetIconRef(kOnSystemDisk, kSystemIconsCreator, kGenericFolderIcon, &icon), noErr);
  const host::Value image = host().construct("NSImageQRX", {}).value();
  // Host code passes the icon as a plain integer, so the pointer is converted through intptr_t,
  // which is wide enough to hold it.
  const host::CallResult ok = Call(image, "initWithIconRef(IconHandle as integer) as boolean",
                                   {host::Value::integer(reinterpret_cast<std::intptr_t>(icon))});
  ASSERT_TRUE(ok.ok() && !ok.raised()) << ok.describe();
  EXPECT_TRUE(ok.value().asBool());
  ASSERT_NE(HandleOf(image), 0);
  EXPECT_EQ(ImageOf(image)->representations()->count(), 3u);
  // The image holds none of the icon's references.
  UInt16 owners = 0;
  ASSERT_EQ(GetIconRefOwners(icon, &owners), noErr);
  // The one owner left is the test's own reference. A count of 2 would mean that the image had
  // kept one of its own.
  EXPECT_EQ(owners, 1);
  // After this release the variable serves merely as a number, to stand for a stale handle in the
  // loop below.
  EXPECT_EQ(ReleaseIconRef(icon), noErr);

  // Zero or a released handle: false, and the old image is gone.
  for (std::intptr_t handle : {std::intptr_t(0), reinterpret_cast<std::intptr_t>(icon)}) {
    // The pass with 0 starts from the loaded image and shows that it is dropped. The pass with the
    // released handle starts with no image and shows that none appears.
    const host::CallResult none =
        Call(image, "initWithIconRef(IconHandle as integer) as boolean", {host::Value::integer(handle)});
    ASSERT_TRUE(none.ok() && !none.raised()) << none.describe();
    EXPECT_FALSE(none.value().asBool());
    EXPECT_EQ(HandleOf(image), 0);
  }
}

}  // namespace
}  // namespace qrxtest
