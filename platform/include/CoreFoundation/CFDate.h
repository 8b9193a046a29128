// CFDate: the Core Foundation calls on instants. A CFDateRef is an NSDate*.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <Foundation/NSDate.h>

using CFTimeInterval = double;
using CFAbsoluteTime = CFTimeInterval;  // seconds since 2001-01-01 00:00:00 UTC
using CFDateRef = NSDate*;

inline constexpr CFTimeInterval kCFAbsoluteTimeIntervalSince1970 = 978307200.0;

CFAbsoluteTime CFAbsoluteTimeGetCurrent();
CFTypeID CFDateGetTypeID();
CFDateRef CFDateCreate(CFAllocatorRef alloc, CFAbsoluteTime at);  // one reference for the caller
CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef date);             // 0 for null
CFTimeInterval CFDateGetTimeIntervalSinceDate(CFDateRef date, CFDateRef other);
CFComparisonResult CFDateCompare(CFDateRef date, CFDateRef other, void* context);
