// CFNumber and CFBoolean: the Core Foundation calls on numbers. A CFNumberRef
// is an NSNumber*; the two booleans are immortal NSNumber objects of a class
// of their own, with objCType "c".
#pragma once

#include <CoreFoundation/CFBase.h>
#include <Foundation/NSNumber.h>

using CFNumberRef = NSNumber*;
using CFBooleanRef = NSNumber*;

enum CFNumberType : CFIndex {
  kCFNumberSInt8Type = 1,
  kCFNumberSInt16Type = 2,
  kCFNumberSInt32Type = 3,
  kCFNumberSInt64Type = 4,
  kCFNumberFloat32Type = 5,
  kCFNumberFloat64Type = 6,
  kCFNumberCharType = 7,
  kCFNumberShortType = 8,
  kCFNumberIntType = 9,
  kCFNumberLongType = 10,
  kCFNumberLongLongType = 11,
  kCFNumberFloatType = 12,
  kCFNumberDoubleType = 13,
  kCFNumberCFIndexType = 14,
  kCFNumberNSIntegerType = 15,
  kCFNumberCGFloatType = 16,
  kCFNumberMaxType = 16,
};

CFTypeID CFNumberGetTypeID();
// Null for a null pointer or an unknown type.
CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType type, const void* valuePtr);
// The type the number is stored as: SInt8, SInt16, SInt32, SInt64, Float32 or
// Float64 (unsigned values take the next wider signed type, as in Core
// Foundation; UInt64 stays SInt64).
CFNumberType CFNumberGetType(CFNumberRef number);
CFIndex CFNumberGetByteSize(CFNumberRef number);
Boolean CFNumberIsFloatType(CFNumberRef number);
// Writes the value converted to `type`; false when the conversion loses
// something (range or fraction) or the arguments are bad.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr);
CFComparisonResult CFNumberCompare(CFNumberRef a, CFNumberRef b, void* context);

CFTypeID CFBooleanGetTypeID();
extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;
Boolean CFBooleanGetValue(CFBooleanRef boolean);  // false for null

namespace platform {
// The two shared booleans, usable before static initialisation is complete.
NSNumber* SharedBoolean(bool value);
}  // namespace platform
