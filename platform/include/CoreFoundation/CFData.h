// CFData: the Core Foundation calls on byte buffers. A CFDataRef is an NSData*.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <Foundation/NSData.h>

using CFDataRef = NSData*;
using CFMutableDataRef = NSMutableData*;

CFTypeID CFDataGetTypeID();
// Copies the bytes; null for null bytes with a non-zero length.
CFDataRef CFDataCreate(CFAllocatorRef alloc, const std::uint8_t* bytes, CFIndex length);
// Takes the buffer over: bytesDeallocator kCFAllocatorNull leaves it to the
// caller, any other frees it with free() when the data goes away.
CFDataRef CFDataCreateWithBytesNoCopy(CFAllocatorRef alloc, const std::uint8_t* bytes, CFIndex length,
                                      CFAllocatorRef bytesDeallocator);
CFDataRef CFDataCreateCopy(CFAllocatorRef alloc, CFDataRef data);
// capacity 0 means no limit; the limit is not enforced.
CFMutableDataRef CFDataCreateMutable(CFAllocatorRef alloc, CFIndex capacity);
CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity, CFDataRef data);

CFIndex CFDataGetLength(CFDataRef data);               // 0 for null
const std::uint8_t* CFDataGetBytePtr(CFDataRef data);  // null for null or empty data
std::uint8_t* CFDataGetMutableBytePtr(CFMutableDataRef data);
void CFDataGetBytes(CFDataRef data, CFRange range, std::uint8_t* buffer);  // NSRangeException
void CFDataAppendBytes(CFMutableDataRef data, const std::uint8_t* bytes, CFIndex length);
void CFDataSetLength(CFMutableDataRef data, CFIndex length);
void CFDataIncreaseLength(CFMutableDataRef data, CFIndex extra);
void CFDataReplaceBytes(CFMutableDataRef data, CFRange range, const std::uint8_t* newBytes,
                        CFIndex newLength);
void CFDataDeleteBytes(CFMutableDataRef data, CFRange range);
