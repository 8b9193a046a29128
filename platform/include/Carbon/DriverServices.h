// The Carbon timing calls, on the monotonic clock.
//
// AbsoluteTime counts nanoseconds since an arbitrary start (as on Intel
// Macs). A Duration counts milliseconds when positive and microseconds when
// negative (-500 is half a millisecond); durationForever and
// durationImmediate are its limits.
#pragma once

#include <Carbon/MacTypes.h>

struct UnsignedWide {
  UInt32 lo;
  UInt32 hi;
};
using AbsoluteTime = UnsignedWide;
using Nanoseconds = UnsignedWide;
using Duration = SInt32;

enum : Duration {
  durationMicrosecond = -1,
  durationMillisecond = 1,
  durationSecond = 1000,
  durationMinute = 1000 * 60,
  durationHour = 1000 * 60 * 60,
  durationImmediate = 0,
  durationForever = 0x7FFFFFFF,
};

// The time now.
AbsoluteTime UpTime();
// time + duration. durationForever (or any sum past the end) gives the
// largest AbsoluteTime.
AbsoluteTime AddDurationToAbsolute(Duration duration, AbsoluteTime time);
// A duration as an AbsoluteTime span (durationForever: the largest).
AbsoluteTime DurationToAbsolute(Duration duration);
// left - right, 0 when right is later.
AbsoluteTime SubAbsoluteFromAbsolute(AbsoluteTime left, AbsoluteTime right);
Nanoseconds AbsoluteToNanoseconds(AbsoluteTime time);

// Blocks the calling thread until UpTime() has reached *expirationTime.
// paramErr for null; returns at once for a time already past.
OSStatus MPDelayUntil(AbsoluteTime* expirationTime);

// The 64-bit value of an UnsignedWide, and back (platform helpers).
inline UInt64 QRXWideToUInt64(UnsignedWide w) {
  return (UInt64(w.hi) << 32) | w.lo;
}
inline UnsignedWide QRXUInt64ToWide(UInt64 v) {
  return UnsignedWide{UInt32(v), UInt32(v >> 32)};
}
