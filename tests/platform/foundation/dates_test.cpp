// NSDate, CFDate and NSCalendarDate: the reference date, comparisons, the
// calendar fields, daylight-saving changes and a host-like round trip.
#include "TimeZoneEnvironment.h"

#include <CoreFoundation/CFDate.h>
#include <Foundation/NSCalendarDate.h>
#include <Foundation/NSException.h>
#include <Foundation/NSTimeZone.h>

#include <gtest/gtest.h>

namespace {

// Holds the fields in the argument order of dateWithYear. They are signed, so a table row can hold
// -1.
struct Fields {
  long year, month, day, hour, minute, second;
};

// Reads the fields through the date's own time zone, so the same instant gives other values after
// setTimeZone.
Fields FieldsOf(const NSCalendarDate* date) {
  return Fields{long(date->yearOfCommonEra()), long(date->monthOfYear()),  long(date->dayOfMonth()),
                long(date->hourOfDay()),       long(date->minuteOfHour()), long(date->secondOfMinute())};
}

// Checks field by field without stopping at the first mismatch, so a failure shows which fields
// are off, for example only the hour after a wrong offset.
void ExpectFields(const NSCalendarDate* date, const Fields& expected) {
  const Fields got = FieldsOf(date);
  EXPECT_EQ(got.year, expected.year);
  EXPECT_EQ(got.month, expected.month);
  EXPECT_EQ(got.day, expected.day);
  EXPECT_EQ(got.hour, expected.hour);
  EXPECT_EQ(got.minute, expected.minute);
  EXPECT_EQ(got.second, expected.second);
}

class DatesTest : public ::testing::Test {
 protected:
  // Lives as long as the fixture, which gtest builds anew for each test. Objects from the class
  // methods are autoreleased and stay valid to the end of the test body without a release; those
  // from alloc, copy or a CF create call still need one.
  AutoreleasePoolScope pool_;
};

TEST_F(DatesTest, ReferenceDateIsTheStartOf2001InUTC) {
  NSDate* reference = NSDate::dateWithTimeIntervalSinceReferenceDate(0);
  // 1970 to 2001 is 31 years with 8 leap days: 31 * 365 + 8 = 11323 days of 86400 seconds, or
  // 978307200.
  EXPECT_DOUBLE_EQ(reference->timeIntervalSince1970(), 978307200.0);
  // Pins the helper to the same zero point, because the other tests take their expected instants
  // from it.
  EXPECT_DOUBLE_EQ(UTCInstant(2001, 1, 1, 0, 0, 0), 0.0);
  EXPECT_STREQ(reference->description()->UTF8String(), "2001-01-01 00:00:00 +0000");
  NSDate* epoch = NSDate::dateWithTimeIntervalSince1970(0);
  EXPECT_DOUBLE_EQ(epoch->timeIntervalSinceReferenceDate(), -978307200.0);
  EXPECT_STREQ(epoch->description()->UTF8String(), "1970-01-01 00:00:00 +0000");
}

TEST_F(DatesTest, NowAgreesWithTheSystemClock) {
  // time() drops the fraction of the second, so this bound can only be early. The upper bound adds
  // 1 for the same reason: at 10.7 seconds time() says 10, and 10 + 1 still lies after 10.7.
  const double before = double(std::time(nullptr)) - NSTimeIntervalSince1970;
  const double now = NSDate::date()->timeIntervalSinceReferenceDate();
  // Read after NSDate::date() on purpose, since the checks below expect the two clocks in that
  // order.
  const double cf = CFAbsoluteTimeGetCurrent();
  const double after = double(std::time(nullptr)) - NSTimeIntervalSince1970 + 1;
  EXPECT_LE(before, now);
  EXPECT_LE(now, cf);
  EXPECT_LE(cf, after);
}

TEST_F(DatesTest, EqualityComparesInstantsAcrossClasses) {
  // 100.5 and 100.75 are exact in binary, so equality and the difference of 0.25 don't depend on
  // rounding.
  NSDate* a = NSDate::dateWithTimeIntervalSinceReferenceDate(100.5);
  NSDate* same = NSDate::dateWithTimeIntervalSinceReferenceDate(100.5);
  NSDate* later = NSDate::dateWithTimeIntervalSinceReferenceDate(100.75);
  NSCalendarDate* calendar = NSCalendarDate::dateWithTimeIntervalSinceReferenceDate(100.5);
  EXPECT_TRUE(a->isEqual(same));
  EXPECT_EQ(a->hash(), same->hash());
  // A plain date and a calendar date for one instant are equal whichever side is asked; the zone
  // of the calendar date plays no part.
  EXPECT_TRUE(a->isEqual(calendar));
  EXPECT_TRUE(calendar->isEqual(a));
  EXPECT_FALSE(a->isEqual(later));
  EXPECT_FALSE(a->isEqual(NSSTR("100.5")));
  EXPECT_EQ(a->compare(later), NSOrderedAscending);
  EXPECT_EQ(later->compare(a), NSOrderedDescending);
  EXPECT_EQ(a->compare(same), NSOrderedSame);
  // Compares pointers: the result is one of the two operands and not a new date.
  EXPECT_EQ(a->earlierDate(later), a);
  EXPECT_EQ(a->laterDate(later), later);
  EXPECT_DOUBLE_EQ(later->timeIntervalSinceDate(a), 0.25);
  // There is no order relative to nil, so compare raises instead of returning one of its three
  // results.
  EXPECT_THROW(a->compare(nullptr), NSException*);
}

TEST_F(DatesTest, CFDateCallsShareTheObjects) {
  CFDateRef date = CFDateCreate(nullptr, 12345.25);
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(CFGetTypeID(date), CFDateGetTypeID());
  EXPECT_EQ(CFDateGetTypeID(), CFTypeID(kQRXTypeIDDate));
  EXPECT_DOUBLE_EQ(CFDateGetAbsoluteTime(date), 12345.25);
  // A CFDateRef takes NSDate's methods directly, so both interfaces must read the same stored
  // value.
  EXPECT_DOUBLE_EQ(date->timeIntervalSinceReferenceDate(), 12345.25);
  // Null gives 0.0, which is also the value of the reference date, so the result alone can't tell
  // the two apart.
  EXPECT_DOUBLE_EQ(CFDateGetAbsoluteTime(nullptr), 0.0);
  CFDateRef other = CFDateCreate(nullptr, 0);
  EXPECT_EQ(CFDateCompare(date, other, nullptr), kCFCompareGreaterThan);
  EXPECT_DOUBLE_EQ(CFDateGetTimeIntervalSinceDate(date, other), 12345.25);
  // Still 1 after the comparisons, so none of the calls kept a reference and the one release below
  // is enough.
  EXPECT_EQ(CFGetRetainCount(date), 1);
  CFRelease(other);
  CFRelease(date);
}

// A host date of 2012-07-14 08:05:09 becomes a native date in the local zone
// and back, the way the value conversions go.
TEST_F(DatesTest, HostLikeRoundTripKeepsTheSixFields) {
  struct Row {
    const char* tz;
    NSTimeInterval utc;  // the instant the local reading stands for
  };
  // The local reading is 08:05:09 in each row, and the instant is that minus the zone's July
  // offset: +2 h for Berlin, -4 h for New York, +5:30 for Kolkata, which gives 02:35:09.
  const Row rows[] = {
      {"Europe/Berlin", UTCInstant(2012, 7, 14, 6, 5, 9)},
      {"America/New_York", UTCInstant(2012, 7, 14, 12, 5, 9)},
      {"UTC", UTCInstant(2012, 7, 14, 8, 5, 9)},
      {"Asia/Kolkata", UTCInstant(2012, 7, 14, 2, 35, 9)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tz);
    // Has to come before localTimeZone is asked for, and stays in force until the iteration ends,
    // so that the way back runs in the same zone.
    ScopedTZ tz(row.tz);
    NSCalendarDate* native = NSCalendarDate::dateWithYear(2012, 7, 14, 8, 5, 9, NSTimeZone::localTimeZone());
    ASSERT_NE(native, nullptr);
    EXPECT_STREQ(native->timeZone()->name()->UTF8String(), row.tz);
    EXPECT_DOUBLE_EQ(native->timeIntervalSinceReferenceDate(), row.utc);
    ExpectFields(native, {2012, 7, 14, 8, 5, 9});
    // Days count from Sunday as 0, which makes Saturday 6.
    EXPECT_EQ(native->dayOfWeek(), 6);  // a Saturday
    // 2012 is a leap year: 31 + 29 + 31 + 30 + 31 + 30 = 182 days up to the end of June, plus 14.
    EXPECT_EQ(native->dayOfYear(), 196);

    // Only the instant is passed on, so the six fields come out right only if the new date picks
    // up the local zone by itself. adopt takes over the reference from alloc.
    NSRef<NSCalendarDate> back =
        NSRef<NSCalendarDate>::adopt(NSCalendarDate::alloc()->initWithTimeIntervalSinceReferenceDate(
            native->timeIntervalSinceReferenceDate()));
    ExpectFields(back.get(), {2012, 7, 14, 8, 5, 9});
    EXPECT_STREQ(back->timeZone()->name()->UTF8String(), row.tz);
  }
}

// Local readings around the changes of 2024 in two zones: a skipped hour
// reads with the offset before the change, a repeated one gives the earlier
// instant.
TEST_F(DatesTest, LocalTimesAroundDaylightSavingChanges) {
  struct Row {
    const char* zone;
    Fields local;
    NSTimeInterval utc;
    // Differs from local only where the reading falls into a skipped hour.
    Fields shown;  // the fields of the resulting date
    // Seconds east of GMT at the resulting instant, so New York's values are negative.
    long offset;
    bool daylight;
  };
  // Skipped hour: Berlin 02:30 on 31 March read with the old +1 h is 01:30 UTC. By then the zone
  // is at +2 h, so the date shows 03:30. Repeated hour: 02:30 on 27 October read with +2 h is
  // 00:30 UTC, the earlier of the two candidates. In New York on 10 March the readings 02:30 and
  // 03:30 meet at the same instant, 07:30 UTC.
  const Row rows[] = {
      // Berlin: clocks go from 02:00 to 03:00 on 31 March, from 03:00 back to 02:00 on 27 October.
      {"Europe/Berlin",
       {2024, 3, 31, 1, 59, 59},
       UTCInstant(2024, 3, 31, 0, 59, 59),
       {2024, 3, 31, 1, 59, 59},
       3600,
       false},
      {"Europe/Berlin",
       {2024, 3, 31, 2, 30, 0},
       UTCInstant(2024, 3, 31, 1, 30, 0),
       {2024, 3, 31, 3, 30, 0},
       7200,
       true},
      {"Europe/Berlin",
       {2024, 3, 31, 3, 0, 0},
       UTCInstant(2024, 3, 31, 1, 0, 0),
       {2024, 3, 31, 3, 0, 0},
       7200,
       true},
      {"Europe/Berlin",
       {2024, 10, 27, 1, 59, 59},
       UTCInstant(2024, 10, 26, 23, 59, 59),
       {2024, 10, 27, 1, 59, 59},
       7200,
       true},
      {"Europe/Berlin",
       {2024, 10, 27, 2, 30, 0},
       UTCInstant(2024, 10, 27, 0, 30, 0),
       {2024, 10, 27, 2, 30, 0},
       7200,
       true},
      {"Europe/Berlin",
       {2024, 10, 27, 3, 0, 0},
       UTCInstant(2024, 10, 27, 2, 0, 0),
       {2024, 10, 27, 3, 0, 0},
       3600,
       false},
      // New York: 02:00 to 03:00 on 10 March, 02:00 back to 01:00 on 3 November.
      {"America/New_York",
       {2024, 3, 10, 2, 30, 0},
       UTCInstant(2024, 3, 10, 7, 30, 0),
       {2024, 3, 10, 3, 30, 0},
       -14400,
       true},
      {"America/New_York",
       {2024, 3, 10, 3, 30, 0},
       UTCInstant(2024, 3, 10, 7, 30, 0),
       {2024, 3, 10, 3, 30, 0},
       -14400,
       true},
      {"America/New_York",
       {2024, 11, 3, 1, 30, 0},
       UTCInstant(2024, 11, 3, 5, 30, 0),
       {2024, 11, 3, 1, 30, 0},
       -14400,
       true},
      {"America/New_York",
       {2024, 11, 3, 2, 30, 0},
       UTCInstant(2024, 11, 3, 7, 30, 0),
       {2024, 11, 3, 2, 30, 0},
       -18000,
       false},
      {"America/New_York",
       {2024, 1, 15, 12, 0, 0},
       UTCInstant(2024, 1, 15, 17, 0, 0),
       {2024, 1, 15, 12, 0, 0},
       -18000,
       false},
  };
  for (const Row& row : rows) {
    // Several rows share a zone, so the trace also names the local reading.
    SCOPED_TRACE(std::string(row.zone) + " " + std::to_string(row.local.month) + "-" +
                 std::to_string(row.local.day) + " " + std::to_string(row.local.hour) + ":" +
                 std::to_string(row.local.minute));
    NSTimeZone* zone = NSTimeZone::timeZoneWithName(NSSTR(row.zone));
    ASSERT_NE(zone, nullptr);
    NSCalendarDate* date =
        NSCalendarDate::dateWithYear(row.local.year, row.local.month, row.local.day, row.local.hour,
                                     row.local.minute, row.local.second, zone);
    EXPECT_DOUBLE_EQ(date->timeIntervalSinceReferenceDate(), row.utc);
    ExpectFields(date, row.shown);
    // The zone is asked about the resulting instant and not about the reading that was passed in,
    // so a skipped reading already reports summer time.
    EXPECT_EQ(zone->secondsFromGMTForDate(date), row.offset);
    EXPECT_EQ(zone->isDaylightSavingTimeForDate(date), row.daylight);
    // Compares pointers: the date hands back the very zone object it was given.
    EXPECT_EQ(date->timeZone(), zone);
  }
}

TEST_F(DatesTest, FieldsOutOfRangeCarryOver) {
  // A fixed offset has no clock changes, so a shift in the results can only come from the
  // carrying.
  NSTimeZone* utc = NSTimeZone::timeZoneForSecondsFromGMT(0);
  struct Row {
    Fields given;
    Fields shown;
  };
  // Goes through the table as long(-1) and is turned back into the largest NSUInteger at the call.
  // It must act as one second less, so midnight on 1 March 2012 becomes 23:59:59 on 29 February.
  const NSUInteger minusOne = NSUInteger(-1);  // a host's -1 arrives wrapped around
  // Excess carries into the next larger field and month 0 borrows from the year. For example, 25 h
  // 61 min on 1 January is 26 h 1 min, which is 02:01 on 2 January. 30 February 2012 is one day
  // past the 29th, so it becomes 1 March.
  const Row rows[] = {
      {{2012, 13, 1, 0, 0, 0}, {2013, 1, 1, 0, 0, 0}},
      {{2012, 0, 1, 0, 0, 0}, {2011, 12, 1, 0, 0, 0}},
      {{2012, 2, 30, 0, 0, 0}, {2012, 3, 1, 0, 0, 0}},
      {{2011, 2, 29, 0, 0, 0}, {2011, 3, 1, 0, 0, 0}},
      {{2012, 12, 31, 23, 59, 60}, {2013, 1, 1, 0, 0, 0}},
      {{2012, 3, 1, 0, 0, long(minusOne)}, {2012, 2, 29, 23, 59, 59}},
      {{2012, 1, 1, 25, 61, 0}, {2012, 1, 2, 2, 1, 0}},
      {{1600, 2, 29, 0, 0, 0}, {1600, 2, 29, 0, 0, 0}},  // proleptic Gregorian: 1600 is a leap year
      {{1700, 2, 29, 0, 0, 0}, {1700, 3, 1, 0, 0, 0}},   // 1700 is not
      {{1, 1, 1, 0, 0, 0}, {1, 1, 1, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.given.year) + "-" + std::to_string(row.given.month) + "-" +
                 std::to_string(row.given.day));
    NSCalendarDate* date = NSCalendarDate::dateWithYear(
        row.given.year, NSUInteger(row.given.month), NSUInteger(row.given.day), NSUInteger(row.given.hour),
        NSUInteger(row.given.minute), NSUInteger(row.given.second), utc);
    ExpectFields(date, row.shown);
  }
}

TEST_F(DatesTest, CalendarFieldsBeforeTheEpochAndFractions) {
  NSTimeZone* utc = NSTimeZone::timeZoneWithName(NSSTR("UTC"));
  ASSERT_NE(utc, nullptr);
  // The value is -978307201 + 0.75 = -978307200.25. Fields must round down to the second; cutting
  // toward zero would give midnight on 1 January 1970.
  NSCalendarDate* date =
      NSCalendarDate::dateWithTimeIntervalSinceReferenceDate(UTCInstant(1969, 12, 31, 23, 59, 59) + 0.75);
  // The date was made without a zone, so it is set here to keep the fields independent of the
  // machine's own.
  date->setTimeZone(utc);
  ExpectFields(date, {1969, 12, 31, 23, 59, 59});
  EXPECT_EQ(date->dayOfWeek(), 3);  // a Wednesday
  EXPECT_EQ(date->dayOfYear(), 365);
  EXPECT_STREQ(date->description()->UTF8String(), "1969-12-31 23:59:59 +0000");
}

TEST_F(DatesTest, SetTimeZoneShowsTheSameInstantElsewhere) {
  NSCalendarDate* date = NSCalendarDate::dateWithYear(2012, 7, 14, 8, 5, 9,
                                                      NSTimeZone::timeZoneWithName(NSSTR("Europe/Berlin")));
  const NSTimeInterval instant = date->timeIntervalSinceReferenceDate();
  EXPECT_STREQ(date->description()->UTF8String(), "2012-07-14 08:05:09 +0200");
  date->setTimeZone(NSTimeZone::timeZoneWithName(NSSTR("America/New_York")));
  EXPECT_DOUBLE_EQ(date->timeIntervalSinceReferenceDate(), instant);
  // 08:05:09 at +2 h is 06:05:09 UTC, and at -4 h that reads 02:05:09.
  ExpectFields(date, {2012, 7, 14, 2, 5, 9});
  EXPECT_STREQ(date->description()->UTF8String(), "2012-07-14 02:05:09 -0400");

  // setTimeZone changes the object in place, so the copy needs a zone of its own: moving it to GMT
  // must leave the original on New York time.
  NSRef<NSCalendarDate> copy = NSRef<NSCalendarDate>::adopt(static_cast<NSCalendarDate*>(date->copy()));
  copy->setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(0));
  ExpectFields(date, {2012, 7, 14, 2, 5, 9});
  ExpectFields(copy.get(), {2012, 7, 14, 6, 5, 9});
}

TEST_F(DatesTest, NilTimeZoneMeansTheDefaultOne) {
  // Set before the date is made, because a nil zone is resolved at creation. Midnight in New York
  // in January is 05:00 UTC.
  ScopedTZ tz("America/New_York");
  NSCalendarDate* date = NSCalendarDate::dateWithYear(2012, 1, 1, 0, 0, 0, nullptr);
  EXPECT_STREQ(date->timeZone()->name()->UTF8String(), "America/New_York");
  EXPECT_DOUBLE_EQ(date->timeIntervalSinceReferenceDate(), UTCInstant(2012, 1, 1, 5, 0, 0));
}

}  // namespace
