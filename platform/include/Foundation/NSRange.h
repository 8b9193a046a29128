// NSRange: a span of indexes (UTF-16 units in strings, elements in arrays).
#pragma once

#include <Foundation/NSObject.h>

struct NSRange {
  NSUInteger location;
  NSUInteger length;
};
using NSRangePointer = NSRange*;

inline constexpr NSRange NSMakeRange(NSUInteger loc, NSUInteger len) {
  return NSRange{loc, len};
}
inline constexpr NSUInteger NSMaxRange(NSRange r) {
  return r.location + r.length;
}
inline constexpr bool NSLocationInRange(NSUInteger loc, NSRange r) {
  return loc >= r.location && loc - r.location < r.length;
}
inline constexpr bool NSEqualRanges(NSRange a, NSRange b) {
  return a.location == b.location && a.length == b.length;
}
// True when `r` lies inside [0, size): the test behind every NSRangeException.
inline constexpr bool QRXRangeFits(NSRange r, NSUInteger size) {
  return r.location <= size && r.length <= size - r.location;
}

// "{location, length}", autoreleased.
NSString* NSStringFromRange(NSRange r);
