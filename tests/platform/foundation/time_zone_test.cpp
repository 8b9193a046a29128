// NSTimeZone and CFTimeZone: the system zone from TZ or /etc/localtime,
// named and fixed zones, offsets and daylight saving checked against the C
// library's reading of the same tz database.
#include "TimeZoneEnvironment.h"

#include <CoreFoundation/CFTimeZone.h>
#include <Foundation/NSTimeZone.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class TimeZoneTest : public ::testing::Test {
 protected:
  AutoreleasePoolScope pool_;
};

// Instants around the changes of 2024 and in other years and seasons.
const NSTimeInterval kProbeInstants[] = {
    UTCInstant(2024, 3, 31, 0, 59, 59),  UTCInstant(2024, 3, 31, 1, 0, 0),
    UTCInstant(2024, 10, 27, 0, 59, 59), UTCInstant(2024, 10, 27, 1, 0, 0),
    UTCInstant(2024, 3, 10, 6, 59, 59),  UTCInstant(2024, 3, 10, 7, 0, 0),
    UTCInstant(2024, 11, 3, 5, 59, 59),  UTCInstant(2024, 11, 3, 6, 0, 0),
    UTCInstant(2012, 7, 14, 6, 5, 9),    UTCInstant(1995, 1, 1, 12, 0, 0),
    UTCInstant(2037, 8, 1, 0, 0, 0),
};

TEST_F(TimeZoneTest, SystemZoneFollowsTZAndAgreesWithTheCLibrary) {
  struct Row {
    std::optional<std::string> tz;
    const char* name;  // null: whatever /etc/localtime names
  };
  const Row rows[] = {
      {"Europe/Berlin", "Europe/Berlin"},
      {"America/New_York", "America/New_York"},
      {":Asia/Tokyo", "Asia/Tokyo"},
      {"/usr/share/zoneinfo/Australia/Sydney", "Australia/Sydney"},
      {"UTC", "UTC"},
      {"", "UTC"},  // the C library reads an empty TZ as UTC
      {"EST5EDT", "EST5EDT"},
      // Rule strings.
      {"CET-1CEST,M3.5.0,M10.5.0/3", "CET-1CEST,M3.5.0,M10.5.0/3"},
      {"EST+5EDT4,M3.2.0/2:00:00,M11.1.0/2", "EST+5EDT4,M3.2.0/2:00:00,M11.1.0/2"},
      {"<+0330>-3:30", "<+0330>-3:30"},
      {"XXX-2YYY,J60/1,J300/3", "XXX-2YYY,J60/1,J300/3"},
      {std::nullopt, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tz.value_or("(unset)"));
    ScopedTZ tz(row.tz);
    NSTimeZone* local = NSTimeZone::localTimeZone();
    ASSERT_NE(local, nullptr);
    if (row.name) {
      EXPECT_STREQ(local->name()->UTF8String(), row.name);
    }
    EXPECT_TRUE(local->isEqual(NSTimeZone::systemTimeZone()));
    EXPECT_TRUE(local->isEqual(NSTimeZone::defaultTimeZone()));
    for (NSTimeInterval instant : kProbeInstants) {
      SCOPED_TRACE(instant);
      EXPECT_EQ(local->secondsFromGMTAt(instant), LibcOffset(instant));
    }
  }
}

TEST_F(TimeZoneTest, NamedZonesKnowTheirDaylightSavingTime) {
  NSTimeZone* berlin = NSTimeZone::timeZoneWithName(NSSTR("Europe/Berlin"));
  ASSERT_NE(berlin, nullptr);
  EXPECT_STREQ(berlin->name()->UTF8String(), "Europe/Berlin");
  struct Row {
    NSTimeInterval instant;
    long offset;
    bool daylight;
  };
  const Row rows[] = {
      {UTCInstant(2024, 3, 31, 0, 59, 59), 3600, false},
      {UTCInstant(2024, 3, 31, 1, 0, 0), 7200, true},
      {UTCInstant(2024, 10, 27, 0, 59, 59), 7200, true},
      {UTCInstant(2024, 10, 27, 1, 0, 0), 3600, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.instant);
    NSDate* date = NSDate::dateWithTimeIntervalSinceReferenceDate(row.instant);
    EXPECT_EQ(berlin->secondsFromGMTForDate(date), row.offset);
    EXPECT_EQ(berlin->isDaylightSavingTimeForDate(date), row.daylight);
    EXPECT_DOUBLE_EQ(berlin->daylightSavingTimeOffsetForDate(date), row.daylight ? 3600.0 : 0.0);
  }
  NSDate* next = berlin->nextDaylightSavingTimeTransitionAfterDate(
      NSDate::dateWithTimeIntervalSinceReferenceDate(UTCInstant(2024, 1, 1, 0, 0, 0)));
  ASSERT_NE(next, nullptr);
  EXPECT_DOUBLE_EQ(next->timeIntervalSinceReferenceDate(), UTCInstant(2024, 3, 31, 1, 0, 0));
}

TEST_F(TimeZoneTest, UnknownNamesGiveNil) {
  EXPECT_EQ(NSTimeZone::timeZoneWithName(nullptr), nullptr);
  EXPECT_EQ(NSTimeZone::timeZoneWithName(NSSTR("")), nullptr);
  EXPECT_EQ(NSTimeZone::timeZoneWithName(NSSTR("Mars/Olympus_Mons")), nullptr);
  EXPECT_EQ(CFTimeZoneCreateWithName(nullptr, NSSTR("Nowhere/At_All"), true), nullptr);
}

TEST_F(TimeZoneTest, FixedOffsetsAreNamedAfterTheirOffset) {
  struct Row {
    NSInteger seconds;
    const char* name;  // null: refused
  };
  const Row rows[] = {
      {0, "GMT"},
      {3600, "GMT+0100"},
      {-(5 * 3600 + 30 * 60), "GMT-0530"},
      {5 * 3600 + 45 * 60 + 30, "GMT+054530"},
      {18 * 3600, "GMT+1800"},
      {18 * 3600 + 1, nullptr},
      {-19 * 3600, nullptr},
  };
  const NSDate* summer = NSDate::dateWithTimeIntervalSinceReferenceDate(UTCInstant(2012, 7, 14, 0, 0, 0));
  NSTimeZone* byName = NSTimeZone::timeZoneWithName(NSSTR("GMT+0100"));
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->secondsFromGMTForDate(summer), 3600);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.seconds);
    NSTimeZone* zone = NSTimeZone::timeZoneForSecondsFromGMT(row.seconds);
    if (!row.name) {
      EXPECT_EQ(zone, nullptr);
      continue;
    }
    ASSERT_NE(zone, nullptr);
    EXPECT_STREQ(zone->name()->UTF8String(), row.name);
    EXPECT_EQ(zone->secondsFromGMTForDate(summer), row.seconds);
    EXPECT_FALSE(zone->isDaylightSavingTimeForDate(summer));
    EXPECT_EQ(zone->nextDaylightSavingTimeTransitionAfterDate(summer), nullptr);
  }
}

TEST_F(TimeZoneTest, EqualityAndCopies) {
  NSTimeZone* a = NSTimeZone::timeZoneWithName(NSSTR("America/New_York"));
  NSTimeZone* b = NSTimeZone::timeZoneWithName(NSSTR("America/New_York"));
  NSTimeZone* c = NSTimeZone::timeZoneWithName(NSSTR("Europe/Berlin"));
  EXPECT_TRUE(a->isEqual(b));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_FALSE(a->isEqual(c));
  EXPECT_FALSE(a->isEqual(nullptr));
  NSRef<NSObject> copy = NSRef<NSObject>::adopt(a->copy());
  EXPECT_EQ(copy.get(), a);
  EXPECT_NE(std::string(c->description()->UTF8String()).find("Europe/Berlin"), std::string::npos);
}

TEST_F(TimeZoneTest, DefaultZoneCanBeChosenAndReset) {
  ScopedTZ tz("Europe/Berlin");
  NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName(NSSTR("Asia/Tokyo")));
  EXPECT_STREQ(NSTimeZone::defaultTimeZone()->name()->UTF8String(), "Asia/Tokyo");
  EXPECT_STREQ(NSTimeZone::localTimeZone()->name()->UTF8String(), "Asia/Tokyo");
  EXPECT_STREQ(NSTimeZone::systemTimeZone()->name()->UTF8String(), "Europe/Berlin");
  NSTimeZone::setDefaultTimeZone(nullptr);
  EXPECT_STREQ(NSTimeZone::defaultTimeZone()->name()->UTF8String(), "Europe/Berlin");
}

TEST_F(TimeZoneTest, CFTimeZoneCallsShareTheObjects) {
  ScopedTZ tz("America/New_York");
  CFTimeZoneRef zone = CFTimeZoneCreateWithName(nullptr, NSSTR("Europe/Berlin"), false);
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(CFGetTypeID(zone), CFTimeZoneGetTypeID());
  EXPECT_EQ(CFTimeZoneGetTypeID(), CFTypeID(kQRXTypeIDTimeZone));
  EXPECT_STREQ(CFTimeZoneGetName(zone)->UTF8String(), "Europe/Berlin");
  EXPECT_DOUBLE_EQ(CFTimeZoneGetSecondsFromGMT(zone, UTCInstant(2012, 7, 14, 0, 0, 0)), 7200.0);
  EXPECT_TRUE(CFTimeZoneIsDaylightSavingTime(zone, UTCInstant(2012, 7, 14, 0, 0, 0)));
  EXPECT_FALSE(CFTimeZoneIsDaylightSavingTime(zone, UTCInstant(2012, 1, 14, 0, 0, 0)));
  EXPECT_EQ(CFGetRetainCount(zone), 1);
  CFRelease(zone);

  CFTimeZoneRef system = CFTimeZoneCopySystem();
  CFTimeZoneRef current = CFTimeZoneCopyDefault();
  EXPECT_STREQ(CFTimeZoneGetName(system)->UTF8String(), "America/New_York");
  EXPECT_TRUE(CFEqual(system, current));
  CFRelease(system);
  CFRelease(current);

  CFTimeZoneRef fixed = CFTimeZoneCreateWithTimeIntervalFromGMT(nullptr, -3600);
  ASSERT_NE(fixed, nullptr);
  EXPECT_STREQ(CFTimeZoneGetName(fixed)->UTF8String(), "GMT-0100");
  CFRelease(fixed);
  EXPECT_EQ(CFTimeZoneCreateWithTimeIntervalFromGMT(nullptr, 1e300), nullptr);
}

}  // namespace
