// The names of the system's standard images, to pass to imageNamed:.
// Those marked weak belong to newer systems: they are defined by the
// newer-system library, and read as null (their address is null) in a
// process that has not loaded it.
#pragma once

#include <Foundation/NSString.h>

// Declares one external constant pointer per image name, with the text itself defined elsewhere,
// so callers share a symbol instead of repeating string literals. A caller passes the pointer to
// NSImage::imageNamed, which looks for an image registered under that name with setName before it
// turns to the system's own, so an application's registered image takes precedence. Names without
// the weak attribute must resolve when the program is linked and loaded, while the weak ones may
// stay unresolved and need a test before use.
extern NSString* const NSImageNameQuickLookTemplate;
extern NSString* const NSImageNameBluetoothTemplate;
extern NSString* const NSImageNameIChatTheaterTemplate;
extern NSString* const NSImageNameSlideshowTemplate;
extern NSString* const NSImageNameActionTemplate;
extern NSString* const NSImageNameSmartBadgeTemplate;
extern NSString* const NSImageNameIconViewTemplate;
extern NSString* const NSImageNameListViewTemplate;
extern NSString* const NSImageNameColumnViewTemplate;
extern NSString* const NSImageNameFlowViewTemplate;
extern NSString* const NSImageNamePathTemplate;
extern NSString* const NSImageNameInvalidDataFreestandingTemplate;
extern NSString* const NSImageNameLockLockedTemplate;
extern NSString* const NSImageNameLockUnlockedTemplate;
extern NSString* const NSImageNameGoRightTemplate;
extern NSString* const NSImageNameGoLeftTemplate;
extern NSString* const NSImageNameRightFacingTriangleTemplate;
extern NSString* const NSImageNameLeftFacingTriangleTemplate;
extern NSString* const NSImageNameAddTemplate;
extern NSString* const NSImageNameRemoveTemplate;
extern NSString* const NSImageNameRevealFreestandingTemplate;
extern NSString* const NSImageNameFollowLinkFreestandingTemplate;
extern NSString* const NSImageNameEnterFullScreenTemplate;
extern NSString* const NSImageNameExitFullScreenTemplate;
extern NSString* const NSImageNameStopProgressTemplate;
extern NSString* const NSImageNameStopProgressFreestandingTemplate;
extern NSString* const NSImageNameRefreshTemplate;
extern NSString* const NSImageNameRefreshFreestandingTemplate;
extern NSString* const NSImageNameBonjour;
extern NSString* const NSImageNameComputer;
extern NSString* const NSImageNameFolderBurnable;
extern NSString* const NSImageNameFolderSmart;
// Test the address (&NSImageNameFolder != nullptr) before using the value, because loading the
// pointer from a null address would fault. The attribute also keeps that test alive: without it
// the compiler may assume the address is never null and drop the check. It applies to this
// declaration alone, so the neighbouring names still have to resolve.
extern NSString* const NSImageNameFolder __attribute__((weak));
extern NSString* const NSImageNameNetwork;
extern NSString* const NSImageNameDotMac;
// A separate symbol from NSImageNameDotMac, which is not weak: finding that one present says
// nothing about this one.
extern NSString* const NSImageNameMobileMe __attribute__((weak));
extern NSString* const NSImageNameMultipleDocuments;
extern NSString* const NSImageNameUserAccounts;
extern NSString* const NSImageNamePreferencesGeneral;
extern NSString* const NSImageNameAdvanced;
extern NSString* const NSImageNameInfo;
extern NSString* const NSImageNameFontPanel;
extern NSString* const NSImageNameColorPanel;
extern NSString* const NSImageNameUser;
extern NSString* const NSImageNameUserGroup;
extern NSString* const NSImageNameEveryone;
// From here to the end every name is weak, so each needs its own address test.
extern NSString* const NSImageNameUserGuest __attribute__((weak));
extern NSString* const NSImageNameMenuOnStateTemplate __attribute__((weak));
extern NSString* const NSImageNameMenuMixedStateTemplate __attribute__((weak));
extern NSString* const NSImageNameApplicationIcon __attribute__((weak));
extern NSString* const NSImageNameTrashEmpty __attribute__((weak));
extern NSString* const NSImageNameTrashFull __attribute__((weak));
extern NSString* const NSImageNameHomeTemplate __attribute__((weak));
extern NSString* const NSImageNameBookmarksTemplate __attribute__((weak));
extern NSString* const NSImageNameCaution __attribute__((weak));
extern NSString* const NSImageNameStatusAvailable __attribute__((weak));
extern NSString* const NSImageNameStatusPartiallyAvailable __attribute__((weak));
extern NSString* const NSImageNameStatusUnavailable __attribute__((weak));
extern NSString* const NSImageNameStatusNone __attribute__((weak));
// A source file that defines one of these names after including this header emits a weak
// definition, since the attribute carries over from the declaration.
extern NSString* const NSImageNameShareTemplate __attribute__((weak));
