// NSTimeZone: a named zone of the tz database (daylight saving included) or
// a fixed offset from GMT. The same objects are Core Foundation's CFTimeZone
// (toll-free).
//
// The system time zone comes from the process's TZ variable (a zone name,
// ":name", or a path into a zoneinfo folder) or, without TZ, from
// /etc/localtime; it is read again whenever TZ has changed since it was last
// read. The default time zone is the system's unless setDefaultTimeZone
// chose another; localTimeZone answers the default time zone.
#pragma once

#include <Foundation/NSDate.h>
#include <Foundation/NSObject.h>
#include <Foundation/NSString.h>

#include <memory>

class NSTimeZone : public NSObject {
  OBJC_CLASS(NSTimeZone, NSObject)
  // All autoreleased.
  static NSTimeZone* systemTimeZone();
  static NSTimeZone* defaultTimeZone();
  static NSTimeZone* localTimeZone();
  // nil sets the default back to the system time zone.
  static void setDefaultTimeZone(NSTimeZone* zone);
  static void resetSystemTimeZone();

  // nil for nil or a name the tz database does not know. "GMT", "UTC" and
  // fixed forms such as "GMT+0100" are known names.
  static NSTimeZone* timeZoneWithName(const NSString* name);
  // A fixed offset; nil beyond 18 hours either way. Named "GMT" for 0,
  // else "GMT+hhmm" / "GMT-hhmm" (with seconds "GMT+hhmmss").
  static NSTimeZone* timeZoneForSecondsFromGMT(NSInteger seconds);
  NSTimeZone* initWithName(const NSString* name);

  // The creating forms, for Core Foundation and code without a pool: one
  // reference for the caller, or null.
  static NSTimeZone* copySystemTimeZone();
  static NSTimeZone* copyDefaultTimeZone();
  static NSTimeZone* createWithSecondsFromGMT(NSInteger seconds);

  NSString* name() const { return name_.get(); }
  // The offset from GMT at that instant, daylight saving included. nil: now.
  NSInteger secondsFromGMTForDate(const NSDate* date) const;
  NSInteger secondsFromGMT() const { return secondsFromGMTForDate(nullptr); }
  bool isDaylightSavingTimeForDate(const NSDate* date) const;
  bool isDaylightSavingTime() const { return isDaylightSavingTimeForDate(nullptr); }
  NSTimeInterval daylightSavingTimeOffsetForDate(const NSDate* date) const;
  // The first instant after `date` at which the offset changes; nil when
  // there is none.
  NSDate* nextDaylightSavingTimeTransitionAfterDate(const NSDate* date) const;  // autoreleased
  // "CET", "EDT", "GMT+01:00"...; autoreleased.
  NSString* abbreviationForDate(const NSDate* date) const;

  // Absolute seconds: the offset at the instant `seconds` (seconds since the
  // reference date).
  NSInteger secondsFromGMTAt(NSTimeInterval seconds) const;
  bool isDaylightSavingTimeAt(NSTimeInterval seconds) const;
  // The instant of a local wall-clock reading (seconds since the reference
  // date counted as if local time were UTC). A reading that occurs twice
  // (when clocks go back) gives the earlier instant; one that is skipped
  // (when clocks go forward) is read with the offset in force before the
  // change, so 02:30 in a gap that ends at 03:00 gives 03:30.
  NSTimeInterval instantForLocalTime(NSTimeInterval localSeconds) const;

  bool isEqualToTimeZone(const NSTimeZone* other) const;
  NSString* description() const override;  // "Europe/Berlin (CET) offset 3600"
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;
  NSObject* copyWithZone(void* zone) const override;  // immutable: the same object

 protected:
  NSTimeZone();
  ~NSTimeZone() override;

 private:
  struct Rules;  // the zone's rules (ICU)
  NSRef<NSString> name_;
  std::unique_ptr<Rules> rules_;
};
