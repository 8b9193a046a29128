// CFSet: the Core Foundation calls on sets. A CFSetRef is an NSSet*.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <Foundation/NSSet.h>

using CFSetRef = NSSet*;
using CFMutableSetRef = NSMutableSet*;

using CFSetRetainCallBack = const void* (*)(CFAllocatorRef allocator, const void* value);
using CFSetReleaseCallBack = void (*)(CFAllocatorRef allocator, const void* value);
using CFSetCopyDescriptionCallBack = CFStringRef (*)(const void* value);
using CFSetEqualCallBack = Boolean (*)(const void* a, const void* b);
using CFSetHashCallBack = CFHashCode (*)(const void* value);
struct CFSetCallBacks {
  CFIndex version;
  CFSetRetainCallBack retain;
  CFSetReleaseCallBack release;
  CFSetCopyDescriptionCallBack copyDescription;
  CFSetEqualCallBack equal;
  CFSetHashCallBack hash;
};
extern const CFSetCallBacks kCFTypeSetCallBacks;

CFTypeID CFSetGetTypeID();
// Null callbacks: raw pointers, neither retained nor compared by content.
CFSetRef CFSetCreate(CFAllocatorRef alloc, const void** values, CFIndex numValues,
                     const CFSetCallBacks* callBacks);
CFMutableSetRef CFSetCreateMutable(CFAllocatorRef alloc, CFIndex capacity, const CFSetCallBacks* callBacks);
CFIndex CFSetGetCount(CFSetRef set);  // 0 for null
Boolean CFSetContainsValue(CFSetRef set, const void* value);
const void* CFSetGetValue(CFSetRef set, const void* value);  // the stored equal value, or null
void CFSetGetValues(CFSetRef set, const void** values);
void CFSetAddValue(CFMutableSetRef set, const void* value);
void CFSetRemoveValue(CFMutableSetRef set, const void* value);
void CFSetRemoveAllValues(CFMutableSetRef set);
