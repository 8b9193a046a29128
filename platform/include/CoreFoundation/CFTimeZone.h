// CFTimeZone: the Core Foundation calls on time zones. A CFTimeZoneRef is an
// NSTimeZone*.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDate.h>
#include <Foundation/NSTimeZone.h>

using CFTimeZoneRef = NSTimeZone*;

CFTypeID CFTimeZoneGetTypeID();
// One reference for the caller.
CFTimeZoneRef CFTimeZoneCopySystem();
CFTimeZoneRef CFTimeZoneCopyDefault();
// Null for an unknown name.
CFTimeZoneRef CFTimeZoneCreateWithName(CFAllocatorRef alloc, CFStringRef name, Boolean tryAbbrev);
CFTimeZoneRef CFTimeZoneCreateWithTimeIntervalFromGMT(CFAllocatorRef alloc, CFTimeInterval interval);
CFStringRef CFTimeZoneGetName(CFTimeZoneRef tz);  // not retained
CFTimeInterval CFTimeZoneGetSecondsFromGMT(CFTimeZoneRef tz, CFAbsoluteTime at);
Boolean CFTimeZoneIsDaylightSavingTime(CFTimeZoneRef tz, CFAbsoluteTime at);
