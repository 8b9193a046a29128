// NSTimeZone over ICU's time zones: the tz database's rules (daylight saving
// included) and fixed offsets. The system zone follows the process's TZ
// variable, read again when it changes.
#include <Foundation/NSTimeZone.h>

#include <Foundation/NSAutoreleasePool.h>

#include "NSTimeZonePOSIX.h"

#include <CoreFoundation/CFBase.h>

#include <unicode/basictz.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include <unistd.h>

// Answers questions about offsets, daylight saving and names by asking the ICU zone that each
// NSTimeZone object holds. Zones are made from a name, from a fixed offset or from the host's
// settings; the init and create functions must set the ICU zone before handing the object out,
// because the queries use it unchecked. The system and default zones sit in one process-wide state
// behind a mutex. The copy functions return a reference the caller owns, and the plain accessors
// autorelease it.
struct NSTimeZone::Rules {
  std::unique_ptr<icu::TimeZone> zone;
};

static void SetUpNSTimeZone(Class cls) {
  QRXRegisterCFTypeID(cls, kQRXTypeIDTimeZone);
  cls->addInstanceMethod("name", objc_imp<&NSTimeZone::name>());
}
OBJC_CLASS_IMPL_SETUP(NSTimeZone, &SetUpNSTimeZone)

namespace {

// Limit in seconds either way, 64800. It also keeps the milliseconds in createWithSecondsFromGMT,
// at most 64800000, within int32_t.
constexpr NSInteger kMaxOffset = 18 * 3600;

// UDate is milliseconds since 1970.
double ToUDate(NSTimeInterval seconds) {
  return (seconds + NSTimeIntervalSince1970) * 1000.0;
}
NSTimeInterval FromUDate(double udate) {
  return udate / 1000.0 - NSTimeIntervalSince1970;
}

// ICU's rules for a zone name; null when the tz database does not know it.
std::unique_ptr<icu::TimeZone> ZoneForName(const std::string& name) {
  if (name.empty()) return nullptr;
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
  // ICU answers an unknown name with its special unknown zone and not with null, so the result has
  // to be compared with that.
  if (!zone || *zone == icu::TimeZone::getUnknown()) return nullptr;
  return zone;
}

std::string AfterZoneinfo(const std::string& path) {
  const std::string marker = "zoneinfo/";
  // Takes the last marker, so "/usr/share/zoneinfo/Europe/Paris" gives "Europe/Paris". A path
  // without the marker gives an empty string.
  const size_t at = path.rfind(marker);
  return at == std::string::npos ? std::string() : path.substr(at + marker.size());
}

// The zone the process runs in, by name: TZ (":name", a name, or a zoneinfo
// path), else the link /etc/localtime, else /etc/timezone. Empty TZ is UTC,
// as the C library reads it.
std::string SystemZoneName(const char* tz) {
  if (tz) {
    std::string value = tz;
    if (!value.empty() && value.front() == ':') value.erase(0, 1);
    if (value.empty()) return "UTC";
    if (value.front() != '/') return value;
    // May be empty for a file elsewhere; ZoneForName then gives null and copySystemTimeZone moves
    // on to its fallbacks.
    return AfterZoneinfo(value);
  }
  char link[PATH_MAX];
  // readlink does not terminate its result, hence the byte held back. It returns -1 when the path
  // is not a link, and the search goes on to /etc/timezone.
  const ssize_t n = readlink("/etc/localtime", link, sizeof link - 1);
  if (n > 0) {
    link[n] = '\0';
    const std::string name = AfterZoneinfo(link);
    if (!name.empty()) return name;
  }
  std::ifstream file("/etc/timezone");
  std::string name;
  if (std::getline(file, name) && !name.empty()) return name;
  return "UTC";
}

// The lock guards the other fields. The two zone pointers each own one reference, so a replacement
// must release the old one.
struct ZoneState {
  std::mutex lock;
  NSTimeZone* system = nullptr;  // owned
  std::string systemKey;         // the TZ value the system zone was made for
  bool systemValid = false;
  NSTimeZone* defaultZone = nullptr;  // owned; null: the system zone
};

ZoneState& State() {
  static ZoneState* state = new ZoneState;  // lives for the process
  return *state;
}

// Examples: 19800 gives "GMT+0530", -3600 gives "GMT-0100", and 12601, which has odd seconds,
// gives "GMT+033001".
NSString* FixedZoneName(NSInteger seconds) {
  if (seconds == 0) return NSString::stringWithUTF8String("GMT");
  const char sign = seconds < 0 ? '-' : '+';
  const NSInteger a = std::labs(seconds);
  if (a % 60)
    return NSString::stringWithFormat("GMT%c%02ld%02ld%02ld", sign, long(a / 3600), long(a / 60 % 60),
                                      long(a % 60));
  return NSString::stringWithFormat("GMT%c%02ld%02ld", sign, long(a / 3600), long(a / 60 % 60));
}

}  // namespace

NSTimeZone::NSTimeZone() : rules_(std::make_unique<Rules>()) {}
NSTimeZone::~NSTimeZone() = default;

NSTimeZone* NSTimeZone::initWithName(const NSString* name) {
  if (name) rules_->zone = ZoneForName(name->utf8());
  // Catches a null name as well as an unknown one, since rules_ starts without a zone.
  if (!rules_->zone) {
    release();
    return nullptr;
  }
  name_ = NSRef<NSString>::adopt(static_cast<NSString*>(name->copy()));
  return this;
}

NSTimeZone* NSTimeZone::createWithSecondsFromGMT(NSInteger seconds) {
  if (seconds > kMaxOffset || seconds < -kMaxOffset) return nullptr;
  // Frees the temporary strings on return; the name survives because name_ retains it.
  AutoreleasePoolScope pool;
  NSTimeZone* zone = alloc();
  zone->name_ = NSRef<NSString>::retain(FixedZoneName(seconds));
  zone->rules_->zone = std::make_unique<icu::SimpleTimeZone>(
      int32_t(seconds * 1000), icu::UnicodeString::fromUTF8(zone->name_->utf8()));
  return zone;
}

NSTimeZone* NSTimeZone::copySystemTimeZone() {
  ZoneState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  const char* tz = std::getenv("TZ");
  // The "=" keeps an unset TZ, whose key is empty, apart from a TZ set to nothing, whose key is
  // "=". The first reads the host's files and the second means UTC.
  const std::string key = tz ? std::string("=") + tz : std::string();
  // Only TZ is compared, so a changed /etc/localtime goes unnoticed until resetSystemTimeZone
  // clears systemValid.
  if (!state.systemValid || key != state.systemKey) {
    std::string name = SystemZoneName(tz);
    std::unique_ptr<icu::TimeZone> zone = ZoneForName(name);
    if (!zone && tz) zone = TimeZoneFromPOSIXRule(name);  // "CET-1CEST,M3.5.0,M10.5.0/3"
    if (!zone) {
      // Whatever else TZ holds: ICU's reading of the host's settings.
      zone.reset(icu::TimeZone::detectHostTimeZone());
      // Ends with GMT so that the zone is never null from here on.
      if (!zone || *zone == icu::TimeZone::getUnknown()) zone.reset(icu::TimeZone::getGMT()->clone());
      icu::UnicodeString id;
      // The name that failed is replaced by the ID of the zone actually found, so name and rules
      // agree.
      name.clear();
      zone->getID(id).toUTF8String(name);
    }
    NSTimeZone* made = alloc();
    made->name_ = NSRef<NSString>::adopt(NSString::alloc()->initWithUTF8String(name.c_str()));
    made->rules_->zone = std::move(zone);
    // Drops the cache's own reference; callers that received the old zone hold references of their
    // own.
    objc_release(state.system);
    state.system = made;
    state.systemKey = key;
    state.systemValid = true;
  }
  // Retained while the lock is held, or another thread could replace and free the zone first.
  return state.system->retain();
}

NSTimeZone* NSTimeZone::copyDefaultTimeZone() {
  {
    ZoneState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    // The inner scope gives up the lock before copySystemTimeZone takes it again; the mutex is not
    // recursive, so holding it would deadlock.
    if (state.defaultZone) return state.defaultZone->retain();
  }
  return copySystemTimeZone();
}

NSTimeZone* NSTimeZone::systemTimeZone() {
  return copySystemTimeZone()->autorelease();
}
NSTimeZone* NSTimeZone::defaultTimeZone() {
  return copyDefaultTimeZone()->autorelease();
}
NSTimeZone* NSTimeZone::localTimeZone() {
  return defaultTimeZone();
}

void NSTimeZone::setDefaultTimeZone(NSTimeZone* zone) {
  ZoneState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // Retaining first keeps the zone alive when it is already the default. Null clears the setting,
  // and the system zone applies again.
  objc_retain(zone);
  objc_release(state.defaultZone);
  state.defaultZone = zone;
}

void NSTimeZone::resetSystemTimeZone() {
  ZoneState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // Leaves the old zone in place; the next copySystemTimeZone builds a new one and releases it.
  state.systemValid = false;
}

NSTimeZone* NSTimeZone::timeZoneWithName(const NSString* name) {
  return objc_autorelease(alloc()->initWithName(name));
}

NSTimeZone* NSTimeZone::timeZoneForSecondsFromGMT(NSInteger seconds) {
  return objc_autorelease(createWithSecondsFromGMT(seconds));
}

NSInteger NSTimeZone::secondsFromGMTAt(NSTimeInterval seconds) const {
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  // The false says the time is a UTC instant, not a local reading. ICU reports milliseconds, so
  // 19800000 becomes 19800 seconds.
  rules_->zone->getOffset(ToUDate(seconds), false, raw, dst, status);
  return U_SUCCESS(status) ? (raw + dst) / 1000 : 0;
}

bool NSTimeZone::isDaylightSavingTimeAt(NSTimeInterval seconds) const {
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  rules_->zone->getOffset(ToUDate(seconds), false, raw, dst, status);
  return U_SUCCESS(status) && dst != 0;
}

// Takes a local clock reading counted as if it were GMT and subtracts the offset. In New York a
// skipped 2:30 in spring uses the earlier -5 hours, giving 7:30 UTC, which clocks show as 3:30; a
// repeated 1:30 in autumn uses -4 hours, the first of the two.
NSTimeInterval NSTimeZone::instantForLocalTime(NSTimeInterval localSeconds) const {
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  const double local = ToUDate(localSeconds);
  if (const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(rules_->zone.get()))
    // The offset in force before a change, for a skipped and for a repeated reading alike.
    basic->getOffsetFromLocal(local, UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER, raw, dst, status);
  else
    rules_->zone->getOffset(local, true, raw, dst, status);
  if (U_FAILURE(status)) raw = dst = 0;
  return localSeconds - (raw + dst) / 1000.0;
}

static NSTimeInterval SecondsOf(const NSDate* date) {
  // A null date means now, for all the members that take a date.
  return date ? date->timeIntervalSinceReferenceDate() : NSDate::timeIntervalSinceReferenceDateNow();
}

NSInteger NSTimeZone::secondsFromGMTForDate(const NSDate* date) const {
  return secondsFromGMTAt(SecondsOf(date));
}

bool NSTimeZone::isDaylightSavingTimeForDate(const NSDate* date) const {
  return isDaylightSavingTimeAt(SecondsOf(date));
}

NSTimeInterval NSTimeZone::daylightSavingTimeOffsetForDate(const NSDate* date) const {
  int32_t raw = 0, dst = 0;
  UErrorCode status = U_ZERO_ERROR;
  rules_->zone->getOffset(ToUDate(SecondsOf(date)), false, raw, dst, status);
  return U_SUCCESS(status) ? dst / 1000.0 : 0;
}

NSDate* NSTimeZone::nextDaylightSavingTimeTransitionAfterDate(const NSDate* date) const {
  const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(rules_->zone.get());
  icu::TimeZoneTransition transition;
  // The false excludes a change at the very instant given, so feeding a result back in moves
  // forward. Zones with no later change give null. ICU also counts changes of the standard offset
  // as transitions.
  if (!basic || !basic->getNextTransition(ToUDate(SecondsOf(date)), false, transition)) return nullptr;
  return NSDate::dateWithTimeIntervalSinceReferenceDate(FromUDate(transition.getTime()));
}

NSString* NSTimeZone::abbreviationForDate(const NSDate* date) const {
  icu::UnicodeString text;
  // The fixed US locale keeps the abbreviation independent of the host's language.
  rules_->zone->getDisplayName(isDaylightSavingTimeForDate(date), icu::TimeZone::SHORT, icu::Locale::getUS(),
                               text);
  std::string utf8;
  return NSString::fromUTF8(text.toUTF8String(utf8));
}

bool NSTimeZone::isEqualToTimeZone(const NSTimeZone* other) const {
  // Both name and rules must match, so two names for the same rules are not equal. This lets hash
  // use the name alone.
  return other && name_->isEqualToString(other->name_.get()) &&
         rules_->zone->hasSameRules(*other->rules_->zone);
}

NSString* NSTimeZone::description() const {
  NSString* text;
  {
    AutoreleasePoolScope pool;  // for the abbreviation
    text = NSString::alloc()->initWithFormat("%@ (%@) offset %ld%s", name_.get(),
                                             abbreviationForDate(nullptr), long(secondsFromGMT()),
                                             isDaylightSavingTime() ? " (Daylight)" : "");
  }
  // The text is owned, not pooled, so it outlives the inner pool; autoreleasing it after that
  // scope puts it in the caller's pool.
  return text->autorelease();
}

bool NSTimeZone::isEqual(const NSObject* other) const {
  return isEqualToTimeZone(objc_cast<NSTimeZone>(other));
}

NSUInteger NSTimeZone::hash() const {
  return name_->hash();
}

NSObject* NSTimeZone::copyWithZone(void*) const {
  // Shares the object instead of duplicating it, so a copy is the same pointer with one more
  // reference.
  return const_cast<NSTimeZone*>(this)->retain();
}
