// Time zones from POSIX TZ rule strings ("CET-1CEST,M3.5.0,M10.5.0/3"),
// which ICU does not read, as ICU zones with the same rules.
#pragma once

#include <unicode/timezone.h>

#include <memory>
#include <string_view>

// Null when the text is not a rule string ICU can express (a day-of-year
// rule counting leap days is read as the day of a common year).
std::unique_ptr<icu::TimeZone> TimeZoneFromPOSIXRule(std::string_view rule);
