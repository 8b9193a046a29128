// The POSIX TZ grammar: std offset [dst [offset] [,start[/time],end[/time]]],
// with names of three or more letters or in <...>, offsets positive west of
// Greenwich, and rules Mm.w.d (week 5 is the last), Jn (1...365, no leap
// day) or n (0...365).
#include "NSTimeZonePOSIX.h"

#include <unicode/simpletz.h>

#include <cctype>
#include <string>

namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool done() const { return at_ >= text_.size(); }
  char peek() const { return done() ? '\0' : text_[at_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }

  bool name() {
    if (take('<')) {
      const size_t close = text_.find('>', at_);
      if (close == std::string_view::npos || close == at_) return false;
      at_ = close + 1;
      return true;
    }
    const size_t start = at_;
    while (std::isalpha(static_cast<unsigned char>(peek())))
      ++at_;
    return at_ - start >= 3;
  }

  bool number(int& value, int maxDigits) {
    int digits = 0;
    value = 0;
    while (digits < maxDigits && std::isdigit(static_cast<unsigned char>(peek()))) {
      value = value * 10 + (text_[at_++] - '0');
      ++digits;
    }
    return digits > 0;
  }

  // [+-]hh[:mm[:ss]] in seconds.
  bool clock(int& seconds) {
    int sign = 1;
    if (take('-'))
      sign = -1;
    else
      take('+');
    int hours, minutes = 0, secs = 0;
    if (!number(hours, 3)) return false;
    if (take(':') && (!number(minutes, 2) || (take(':') && !number(secs, 2)))) return false;
    seconds = sign * (hours * 3600 + minutes * 60 + secs);
    return true;
  }

  bool startsClock() const {
    const char c = peek();
    return c == '+' || c == '-' || std::isdigit(static_cast<unsigned char>(c));
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// One change of the year, in ICU's terms.
struct Change {
  int8_t month = 0;             // 0...11
  int8_t dayOfWeekInMonth = 0;  // -1 the last; with dayOfWeek 0: the day of the month
  int8_t dayOfWeek = 0;         // 1 Sunday ... 7 Saturday, or 0
  int32_t timeMs = 2 * 3600 * 1000;
};

// Month and day of a day of a common year (1...365).
void FromDayOfYear(int day, Change& change) {
  static const int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 0;
  while (month < 11 && day > kLengths[month])
    day -= kLengths[month++];
  change.month = static_cast<int8_t>(month);
  change.dayOfWeekInMonth = static_cast<int8_t>(day);
  change.dayOfWeek = 0;
}

bool ReadChange(Reader& in, Change& change) {
  int a, b, c;
  if (in.take('M')) {
    if (!in.number(a, 2) || !in.take('.') || !in.number(b, 1) || !in.take('.') || !in.number(c, 1))
      return false;
    if (a < 1 || a > 12 || b < 1 || b > 5 || c > 6) return false;
    change.month = static_cast<int8_t>(a - 1);
    change.dayOfWeekInMonth = static_cast<int8_t>(b == 5 ? -1 : b);
    change.dayOfWeek = static_cast<int8_t>(c + 1);
  } else if (in.take('J')) {
    if (!in.number(a, 3) || a < 1 || a > 365) return false;
    FromDayOfYear(a, change);
  } else {
    if (!in.number(a, 3) || a > 365) return false;
    FromDayOfYear(a + 1 > 365 ? 365 : a + 1, change);
  }
  if (in.take('/')) {
    int seconds;
    // ICU takes the time of a change within the day.
    if (!in.clock(seconds) || seconds < 0 || seconds > 24 * 3600) return false;
    change.timeMs = seconds * 1000;
  }
  return true;
}

}  // namespace

std::unique_ptr<icu::TimeZone> TimeZoneFromPOSIXRule(std::string_view rule) {
  Reader in(rule);
  int standardWest;
  if (!in.name() || !in.clock(standardWest)) return nullptr;
  const icu::UnicodeString id =
      icu::UnicodeString::fromUTF8(icu::StringPiece(rule.data(), int32_t(rule.size())));
  const int32_t raw = -standardWest * 1000;
  if (in.done()) return std::make_unique<icu::SimpleTimeZone>(raw, id);

  if (!in.name()) return nullptr;
  int32_t daylight = raw + 3600 * 1000;
  int daylightWest;
  if (in.startsClock()) {
    if (!in.clock(daylightWest)) return nullptr;
    daylight = -daylightWest * 1000;
  }
  // Without rules, the C library takes the United States' rules.
  Change start{2, 2, 1}, end{10, 1, 1};
  if (in.take(',') && (!ReadChange(in, start) || !in.take(',') || !ReadChange(in, end))) return nullptr;
  if (!in.done() || daylight == raw) return nullptr;

  UErrorCode status = U_ZERO_ERROR;
  auto zone = std::make_unique<icu::SimpleTimeZone>(
      raw, id, start.month, start.dayOfWeekInMonth, start.dayOfWeek, start.timeMs,
      icu::SimpleTimeZone::WALL_TIME, end.month, end.dayOfWeekInMonth, end.dayOfWeek, end.timeMs,
      icu::SimpleTimeZone::WALL_TIME, daylight - raw, status);
  return U_SUCCESS(status) ? std::move(zone) : nullptr;
}
