// The standard image names that only newer systems have. An older system's
// process does not load this library, and these constants read as null there.
#include <AppKit/NSImageNames.h>

NSString* const NSImageNameFolder = CFSTR("NSFolder");
NSString* const NSImageNameMobileMe = CFSTR("NSMobileMe");
NSString* const NSImageNameUserGuest = CFSTR("NSUserGuest");
NSString* const NSImageNameMenuOnStateTemplate = CFSTR("NSMenuOnStateTemplate");
NSString* const NSImageNameMenuMixedStateTemplate = CFSTR("NSMenuMixedStateTemplate");
NSString* const NSImageNameApplicationIcon = CFSTR("NSApplicationIcon");
NSString* const NSImageNameTrashEmpty = CFSTR("NSTrashEmpty");
NSString* const NSImageNameTrashFull = CFSTR("NSTrashFull");
NSString* const NSImageNameHomeTemplate = CFSTR("NSHomeTemplate");
NSString* const NSImageNameBookmarksTemplate = CFSTR("NSBookmarksTemplate");
NSString* const NSImageNameCaution = CFSTR("NSCaution");
NSString* const NSImageNameStatusAvailable = CFSTR("NSStatusAvailable");
NSString* const NSImageNameStatusPartiallyAvailable = CFSTR("NSStatusPartiallyAvailable");
NSString* const NSImageNameStatusUnavailable = CFSTR("NSStatusUnavailable");
NSString* const NSImageNameStatusNone = CFSTR("NSStatusNone");
NSString* const NSImageNameShareTemplate = CFSTR("NSShareTemplate");
