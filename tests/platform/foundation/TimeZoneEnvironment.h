// Test helpers: run a test in a given TZ, and instants from UTC fields.
#pragma once

#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSDate.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// Sets TZ (nullopt: unset) for the scope and gives the old value back.
class ScopedTZ {
 public:
  explicit ScopedTZ(std::optional<std::string> value) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    set(value);
  }
  ~ScopedTZ() { set(old_); }
  ScopedTZ(const ScopedTZ&) = delete;
  ScopedTZ& operator=(const ScopedTZ&) = delete;

 private:
  static void set(const std::optional<std::string>& value) {
    if (value)
      setenv("TZ", value->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::optional<std::string> old_;
};

// Seconds since the reference date of a UTC reading.
inline NSTimeInterval UTCInstant(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return double(timegm(&fields)) - NSTimeIntervalSince1970;
}

// The C library's offset from GMT at an instant, under the current TZ.
inline long LibcOffset(NSTimeInterval instant) {
  const time_t t = static_cast<time_t>(instant + NSTimeIntervalSince1970);
  std::tm local{};
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}
