// The sixty standard image names with the constant each one is read from,
// its text, and whether only newer systems have it.
#pragma once

#include <AppKit/NSImageNames.h>

namespace servicestest {

// Pairs each AppKit image-name constant with the string it should hold, so a test can walk one
// table instead of repeating sixty checks. A row carries the constant's spelling for lookups and
// messages, the address of the variable for reading the live value, and the expected text to
// compare it with. The flag tells a test which rows may be missing on a system without the newer
// library, and it should be consulted before the address is followed. The rows are plain constant
// data, shared by whatever includes the header and never changed.
struct StandardName {
  // The symbol's own spelling, not the image name: for the folder row this is "NSImageNameFolder",
  // while the text is "NSFolder". Both fields are C strings, so swapping them in a row would still
  // compile.
  const char* constant;
  // Points at the variable, not at the string, so one dereference gives the NSString. Building the
  // table therefore reads no constant, and the value is fetched when a test asks for it. Where a
  // symbol is weakly linked and absent, the address itself is null, so test it before
  // dereferencing.
  NSString* const* address;
  // In each row this is the constant's spelling with "ImageName" taken out: "NSImageNameTrashFull"
  // becomes "NSTrashFull". A new row that breaks the pattern deserves a second look.
  const char* text;
  // True for 16 of the 60 rows. It comes last, so a row that leaves it out would silently count as
  // false.
  bool weak;
};

// Being inline, the table is one object across the test program, however many sources include it.
// Its length comes from the rows, so loop over it and do not hard-code sixty. The weak rows are
// not one block: the folder and MobileMe rows sit among the others, and from the guest user row to
// the end each one is weak.
inline const StandardName kStandardNames[] = {
    {"NSImageNameQuickLookTemplate", &NSImageNameQuickLookTemplate, "NSQuickLookTemplate", false},
    {"NSImageNameBluetoothTemplate", &NSImageNameBluetoothTemplate, "NSBluetoothTemplate", false},
    {"NSImageNameIChatTheaterTemplate", &NSImageNameIChatTheaterTemplate, "NSIChatTheaterTemplate", false},
    {"NSImageNameSlideshowTemplate", &NSImageNameSlideshowTemplate, "NSSlideshowTemplate", false},
    {"NSImageNameActionTemplate", &NSImageNameActionTemplate, "NSActionTemplate", false},
    {"NSImageNameSmartBadgeTemplate", &NSImageNameSmartBadgeTemplate, "NSSmartBadgeTemplate", false},
    {"NSImageNameIconViewTemplate", &NSImageNameIconViewTemplate, "NSIconViewTemplate", false},
    {"NSImageNameListViewTemplate", &NSImageNameListViewTemplate, "NSListViewTemplate", false},
    {"NSImageNameColumnViewTemplate", &NSImageNameColumnViewTemplate, "NSColumnViewTemplate", false},
    {"NSImageNameFlowViewTemplate", &NSImageNameFlowViewTemplate, "NSFlowViewTemplate", false},
    {"NSImageNamePathTemplate", &NSImageNamePathTemplate, "NSPathTemplate", false},
    {"NSImageNameInvalidDataFreestandingTemplate", &NSImageNameInvalidDataFreestandingTemplate,
     "NSInvalidDataFreestandingTemplate", false},
    {"NSImageNameLockLockedTemplate", &NSImageNameLockLockedTemplate, "NSLockLockedTemplate", false},
    {"NSImageNameLockUnlockedTemplate", &NSImageNameLockUnlockedTemplate, "NSLockUnlockedTemplate", false},
    {"NSImageNameGoRightTemplate", &NSImageNameGoRightTemplate, "NSGoRightTemplate", false},
    {"NSImageNameGoLeftTemplate", &NSImageNameGoLeftTemplate, "NSGoLeftTemplate", false},
    {"NSImageNameRightFacingTriangleTemplate", &NSImageNameRightFacingTriangleTemplate,
     "NSRightFacingTriangleTemplate", false},
    {"NSImageNameLeftFacingTriangleTemplate", &NSImageNameLeftFacingTriangleTemplate,
     "NSLeftFacingTriangleTemplate", false},
    {"NSImageNameAddTemplate", &NSImageNameAddTemplate, "NSAddTemplate", false},
    {"NSImageNameRemoveTemplate", &NSImageNameRemoveTemplate, "NSRemoveTemplate", false},
    {"NSImageNameRevealFreestandingTemplate", &NSImageNameRevealFreestandingTemplate,
     "NSRevealFreestandingTemplate", false},
    {"NSImageNameFollowLinkFreestandingTemplate", &NSImageNameFollowLinkFreestandingTemplate,
     "NSFollowLinkFreestandingTemplate", false},
    {"NSImageNameEnterFullScreenTemplate", &NSImageNameEnterFullScreenTemplate, "NSEnterFullScreenTemplate",
     false},
    {"NSImageNameExitFullScreenTemplate", &NSImageNameExitFullScreenTemplate, "NSExitFullScreenTemplate",
     false},
    {"NSImageNameStopProgressTemplate", &NSImageNameStopProgressTemplate, "NSStopProgressTemplate", false},
    {"NSImageNameStopProgressFreestandingTemplate", &NSImageNameStopProgressFreestandingTemplate,
     "NSStopProgressFreestandingTemplate", false},
    {"NSImageNameRefreshTemplate", &NSImageNameRefreshTemplate, "NSRefreshTemplate", false},
    {"NSImageNameRefreshFreestandingTemplate", &NSImageNameRefreshFreestandingTemplate,
     "NSRefreshFreestandingTemplate", false},
    {"NSImageNameBonjour", &NSImageNameBonjour, "NSBonjour", false},
    {"NSImageNameComputer", &NSImageNameComputer, "NSComputer", false},
    {"NSImageNameFolderBurnable", &NSImageNameFolderBurnable, "NSFolderBurnable", false},
    {"NSImageNameFolderSmart", &NSImageNameFolderSmart, "NSFolderSmart", false},
    {"NSImageNameFolder", &NSImageNameFolder, "NSFolder", true},
    {"NSImageNameNetwork", &NSImageNameNetwork, "NSNetwork", false},
    {"NSImageNameDotMac", &NSImageNameDotMac, "NSDotMac", false},
    {"NSImageNameMobileMe", &NSImageNameMobileMe, "NSMobileMe", true},
    {"NSImageNameMultipleDocuments", &NSImageNameMultipleDocuments, "NSMultipleDocuments", false},
    {"NSImageNameUserAccounts", &NSImageNameUserAccounts, "NSUserAccounts", false},
    {"NSImageNamePreferencesGeneral", &NSImageNamePreferencesGeneral, "NSPreferencesGeneral", false},
    {"NSImageNameAdvanced", &NSImageNameAdvanced, "NSAdvanced", false},
    {"NSImageNameInfo", &NSImageNameInfo, "NSInfo", false},
    {"NSImageNameFontPanel", &NSImageNameFontPanel, "NSFontPanel", false},
    {"NSImageNameColorPanel", &NSImageNameColorPanel, "NSColorPanel", false},
    {"NSImageNameUser", &NSImageNameUser, "NSUser", false},
    {"NSImageNameUserGroup", &NSImageNameUserGroup, "NSUserGroup", false},
    {"NSImageNameEveryone", &NSImageNameEveryone, "NSEveryone", false},
    {"NSImageNameUserGuest", &NSImageNameUserGuest, "NSUserGuest", true},
    {"NSImageNameMenuOnStateTemplate", &NSImageNameMenuOnStateTemplate, "NSMenuOnStateTemplate", true},
    {"NSImageNameMenuMixedStateTemplate", &NSImageNameMenuMixedStateTemplate, "NSMenuMixedStateTemplate",
     true},
    {"NSImageNameApplicationIcon", &NSImageNameApplicationIcon, "NSApplicationIcon", true},
    {"NSImageNameTrashEmpty", &NSImageNameTrashEmpty, "NSTrashEmpty", true},
    {"NSImageNameTrashFull", &NSImageNameTrashFull, "NSTrashFull", true},
    {"NSImageNameHomeTemplate", &NSImageNameHomeTemplate, "NSHomeTemplate", true},
    {"NSImageNameBookmarksTemplate", &NSImageNameBookmarksTemplate, "NSBookmarksTemplate", true},
    {"NSImageNameCaution", &NSImageNameCaution, "NSCaution", true},
    {"NSImageNameStatusAvailable", &NSImageNameStatusAvailable, "NSStatusAvailable", true},
    {"NSImageNameStatusPartiallyAvailable", &NSImageNameStatusPartiallyAvailable,
     "NSStatusPartiallyAvailable", true},
    {"NSImageNameStatusUnavailable", &NSImageNameStatusUnavailable, "NSStatusUnavailable", true},
    {"NSImageNameStatusNone", &NSImageNameStatusNone, "NSStatusNone", true},
    {"NSImageNameShareTemplate", &NSImageNameShareTemplate, "NSShareTemplate", true},
};

}  // namespace servicestest
