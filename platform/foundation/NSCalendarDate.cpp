// NSCalendarDate: an instant with its calendar fields in a time zone. The
// calendar is the proleptic Gregorian one, worked out by day arithmetic;
// the time zone gives the offset at each instant (NSTimeZone.cpp).
#include <Foundation/NSCalendarDate.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

// Keeps an absolute instant in seconds_ and caches its local fields for the zone in zone_. The two
// initialisers that do the work, and setTimeZone, set their state first and call computeFields
// last, because it reads seconds_ and zone_ to rebuild fields_. Building from year, month and day
// goes through local seconds to an instant and then back to fields, so parts outside their usual
// range come out normalised.
OBJC_CLASS_IMPL(NSCalendarDate)

namespace {

constexpr std::int64_t kDays1970To2001 = 11323;

// Rounds toward minus infinity, where plain division rounds toward zero: FloorDiv(-1, 12) is -1,
// not 0. Months and days before the epoch depend on this.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days from 1970-01-01 to year-month-day (month 1...12), proleptic Gregorian.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Years are counted from March here, which puts the leap day last. For 1970-01-01 the year
  // becomes 1969, dayOfYear 306 and dayOfEra 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  year -= month <= 2;
  const std::int64_t era = FloorDiv(year, 400);
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct Civil {
  std::int64_t year, month, day;
};

Civil CivilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = FloorDiv(days, 146097);
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months are counted from March = 0. Day number 11323 gives dayOfYear 306 and mp 10, hence
  // January, and the year goes up by one to 2001.
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  return Civil{yearOfEra + era * 400 + (month <= 2), month, day};
}

// Field values arrive unsigned; a host's negative value wraps around, so
// read them signed, and keep them in a range where the arithmetic is exact.
std::int64_t Field(NSInteger value, std::int64_t limit) {
  return std::clamp<std::int64_t>(value, -limit, limit);
}
// A year at this limit is about 3.2e16 seconds away, still inside the 1e17 bound that
// computeFields accepts.
constexpr std::int64_t kYearLimit = 1000000000;
constexpr std::int64_t kFieldLimit = 1000000000000;

}  // namespace

NSCalendarDate* NSCalendarDate::init() {
  return initWithTimeIntervalSinceReferenceDate(NSDate::timeIntervalSinceReferenceDateNow());
}

NSCalendarDate* NSCalendarDate::initWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) {
  seconds_ = seconds;
  zone_ = NSRef<NSTimeZone>::adopt(NSTimeZone::copyDefaultTimeZone());
  computeFields();
  return this;
}

NSCalendarDate* NSCalendarDate::initWithYear(NSInteger year, NSUInteger month, NSUInteger day,
                                             NSUInteger hour, NSUInteger minute, NSUInteger second,
                                             NSTimeZone* zone) {
  std::int64_t y = Field(year, kYearLimit);
  std::int64_t m = Field(static_cast<NSInteger>(month), kFieldLimit) - 1;
  // The year must take its carry before m is reduced on the next line. Month 14 gives m = 13, so
  // one year is added and m becomes 1, February; month 0 gives December of the year before.
  y += FloorDiv(m, 12);
  m -= FloorDiv(m, 12) * 12;
  // Day 0 is the last day of the previous month, since days are simply added to the first of the
  // month.
  const std::int64_t days = DaysFromCivil(y, m + 1, 1) + Field(static_cast<NSInteger>(day), kFieldLimit) - 1;
  const double local = double(days - kDays1970To2001) * 86400.0 +
                       double(Field(static_cast<NSInteger>(hour), kFieldLimit)) * 3600.0 +
                       double(Field(static_cast<NSInteger>(minute), kFieldLimit)) * 60.0 +
                       double(Field(static_cast<NSInteger>(second), kFieldLimit));
  zone_ =
      zone ? NSRef<NSTimeZone>::retain(zone) : NSRef<NSTimeZone>::adopt(NSTimeZone::copyDefaultTimeZone());
  // The instant depends on the zone, so zone_ has to be set by now.
  seconds_ = zone_->instantForLocalTime(local);
  computeFields();
  return this;
}

NSCalendarDate* NSCalendarDate::calendarDate() {
  return alloc()->init()->autorelease();
}

NSCalendarDate* NSCalendarDate::dateWithYear(NSInteger year, NSUInteger month, NSUInteger day,
                                             NSUInteger hour, NSUInteger minute, NSUInteger second,
                                             NSTimeZone* zone) {
  return alloc()->initWithYear(year, month, day, hour, minute, second, zone)->autorelease();
}

NSCalendarDate* NSCalendarDate::dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) {
  return alloc()->initWithTimeIntervalSinceReferenceDate(seconds)->autorelease();
}

void NSCalendarDate::setTimeZone(NSTimeZone* zone) {
  // The instant stays the same; only the fields move to the new zone. A null zone selects the
  // default one.
  zone_ =
      zone ? NSRef<NSTimeZone>::retain(zone) : NSRef<NSTimeZone>::adopt(NSTimeZone::copyDefaultTimeZone());
  computeFields();
}

void NSCalendarDate::computeFields() {
  const double local = seconds_ + double(zone_->secondsFromGMTAt(seconds_));
  // Converting a non-finite or huge double to an integer is undefined, so such instants get
  // value-initialised fields instead.
  if (!std::isfinite(local) || std::fabs(local) > 1e17) {
    fields_ = Fields{};
    return;
  }
  const double dayNumber = std::floor(local / 86400.0);
  const auto days = static_cast<std::int64_t>(dayNumber);
  // For large values the subtraction can round to just outside the day; the clamp keeps the hour
  // within 0 to 23.
  const auto secondOfDay =
      static_cast<std::int64_t>(std::clamp(std::floor(local - dayNumber * 86400.0), 0.0, 86399.0));
  const std::int64_t days1970 = days + kDays1970To2001;
  const Civil civil = CivilFromDays(days1970);
  fields_.year = civil.year;
  fields_.month = civil.month;
  fields_.day = civil.day;
  fields_.hour = secondOfDay / 3600;
  fields_.minute = secondOfDay / 60 % 60;
  fields_.second = secondOfDay % 60;
  // Sunday is 0, so day 0 gives 4. FloorDiv keeps earlier dates in 0 to 6: day -5 gives 6, a
  // Saturday.
  fields_.dayOfWeek = (days1970 + 4) - FloorDiv(days1970 + 4, 7) * 7;  // 1970-01-01 was a Thursday
  fields_.dayOfYear = days1970 - DaysFromCivil(civil.year, 1, 1) + 1;
}

NSString* NSCalendarDate::description() const {
  const NSInteger offset = zone_->secondsFromGMTAt(seconds_);
  // The sign is printed separately, so the division works on the magnitude: -12600 prints as
  // -0330.
  const NSInteger a = offset < 0 ? -offset : offset;
  return NSString::stringWithFormat("%04ld-%02ld-%02ld %02ld:%02ld:%02ld %c%02ld%02ld", long(fields_.year),
                                    long(fields_.month), long(fields_.day), long(fields_.hour),
                                    long(fields_.minute), long(fields_.second), offset < 0 ? '-' : '+',
                                    long(a / 3600), long(a / 60 % 60));
}

// Makes a separate object, because setTimeZone can change the receiver later.
NSObject* NSCalendarDate::copyWithZone(void*) const {
  NSCalendarDate* copy = alloc();
  copy->seconds_ = seconds_;
  copy->zone_ = zone_;
  copy->fields_ = fields_;
  return copy;
}
