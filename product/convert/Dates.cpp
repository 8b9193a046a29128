// Host dates and native calendar dates.
#include <convert/HostValues.h>

#include <plugin/Glue.h>
#include <plugin/HostRef.h>

#include <Foundation/NSCalendarDate.h>
#include <Foundation/NSTimeZone.h>

#include <cstdint>

namespace {

// Both conversions index this table, so their arrays must keep its order: index 0 is the year,
// index 5 the second.
constexpr const char* kDateFields[] = {"Year", "Month", "Day", "Hour", "Minute", "Second"};

}  // namespace

NSDate* NewNSDate(REALobject date) {
  if (!date) return nullptr;
  std::int32_t fields[6] = {};
  // One property that cannot be read gives null for the whole date, not a date with zeros in it.
  for (int i = 0; i < 6; ++i)
    if (!REALGetPropValueInt32(date, kDateFields[i], &fields[i])) return nullptr;
  // The calendar takes the fields after the year unsigned; a negative one
  // would turn into a date thousands of years away.
  for (int i = 1; i < 6; ++i)
    if (fields[i] < 0) return nullptr;
  // The host's fields are taken as local time.
  return NSCalendarDate::dateWithYear(fields[0], static_cast<NSUInteger>(fields[1]),
                                      static_cast<NSUInteger>(fields[2]), static_cast<NSUInteger>(fields[3]),
                                      static_cast<NSUInteger>(fields[4]), static_cast<NSUInteger>(fields[5]),
                                      NSTimeZone::localTimeZone());
}

REALobject NSDateRB(NSDate* date) {
  if (!date) return nullptr;
  // Rebuilt from its seconds as a calendar date, because a plain NSDate has no year or month to
  // read.
  NSCalendarDate* calendar = objc_autorelease(NSCalendarDate::alloc()->initWithTimeIntervalSinceReferenceDate(
      date->timeIntervalSinceReferenceDate()));
  if (!calendar) return nullptr;
  const NSInteger values[6] = {calendar->yearOfCommonEra(), calendar->monthOfYear(),
                               calendar->dayOfMonth(),      calendar->hourOfDay(),
                               calendar->minuteOfHour(),    calendar->secondOfMinute()};
  // The reference is owned here, so an early exit gives it back; release() at the end passes it to
  // the caller.
  HostObjectRef hostDate = HostObjectRef::adopt(REALnewInstance("Date"));
  if (!hostDate) return nullptr;
  for (int i = 0; i < 6; ++i)
    REALSetPropValueInt32(hostDate.get(), kDateFields[i], static_cast<std::int32_t>(values[i]));
  return hostDate.release();
}
