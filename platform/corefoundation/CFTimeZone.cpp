// CFTimeZone: the Core Foundation calls on time zones, over the same
// NSTimeZone objects.
#include <CoreFoundation/CFTimeZone.h>

#include <cmath>

CFTypeID CFTimeZoneGetTypeID() {
  return kQRXTypeIDTimeZone;
}

CFTimeZoneRef CFTimeZoneCopySystem() {
  return NSTimeZone::copySystemTimeZone();
}

CFTimeZoneRef CFTimeZoneCopyDefault() {
  return NSTimeZone::copyDefaultTimeZone();
}

// The unnamed Boolean, which would ask for abbreviations to be tried, has no effect.
CFTimeZoneRef CFTimeZoneCreateWithName(CFAllocatorRef, CFStringRef name, Boolean) {
  return NSTimeZone::alloc()->initWithName(name);
}

CFTimeZoneRef CFTimeZoneCreateWithTimeIntervalFromGMT(CFAllocatorRef, CFTimeInterval interval) {
  // NaN and infinities must go first, since lround has no meaningful result for them. Offsets up
  // to one day either way are accepted, the limits included.
  if (!std::isfinite(interval) || std::fabs(interval) > 86400.0) return nullptr;
  // Fractions round to the nearest second, halves away from zero: 3600.5 becomes 3601.
  return NSTimeZone::createWithSecondsFromGMT(static_cast<NSInteger>(std::lround(interval)));
}

CFStringRef CFTimeZoneGetName(CFTimeZoneRef tz) {
  return objc_send(tz, &NSTimeZone::name);
}

CFTimeInterval CFTimeZoneGetSecondsFromGMT(CFTimeZoneRef tz, CFAbsoluteTime at) {
  // A null zone counts as GMT.
  return tz ? double(tz->secondsFromGMTAt(at)) : 0.0;
}

Boolean CFTimeZoneIsDaylightSavingTime(CFTimeZoneRef tz, CFAbsoluteTime at) {
  return tz && tz->isDaylightSavingTimeAt(at);
}
