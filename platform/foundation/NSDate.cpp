// NSDate: an instant as seconds since 2001-01-01 00:00:00 UTC.
#include <Foundation/NSDate.h>

#include <CoreFoundation/CFBase.h>
#include <Foundation/NSException.h>

#include <cmath>
#include <ctime>
#include <functional>

// Stores one double, seconds_, and derives comparisons, differences and text from it. The other
// initialisers convert their argument and pass it to initWithTimeIntervalSinceReferenceDate, the
// only method here that writes seconds_. Since nothing here changes it afterwards, copies and the
// results of earlierDate and laterDate can be existing objects, retained instead of duplicated.
static void SetUpNSDate(Class cls) {
  QRXRegisterCFTypeID(cls, kQRXTypeIDDate);
  cls->addInstanceMethod("timeIntervalSinceReferenceDate",
                         objc_imp<&NSDate::timeIntervalSinceReferenceDate>());
}
OBJC_CLASS_IMPL_SETUP(NSDate, &SetUpNSDate)

NSTimeInterval NSDate::timeIntervalSinceReferenceDateNow() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // The epoch shift is applied to the whole seconds first; the smaller number leaves more of the
  // double's precision for the fraction.
  return (double(now.tv_sec) - NSTimeIntervalSince1970) + double(now.tv_nsec) / 1e9;
}

NSDate* NSDate::init() {
  return initWithTimeIntervalSinceReferenceDate(timeIntervalSinceReferenceDateNow());
}

NSDate* NSDate::initWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) {
  seconds_ = seconds;
  return this;
}

NSDate* NSDate::initWithTimeIntervalSince1970(NSTimeInterval seconds) {
  return initWithTimeIntervalSinceReferenceDate(seconds - NSTimeIntervalSince1970);
}

NSDate* NSDate::initWithTimeIntervalSinceNow(NSTimeInterval seconds) {
  return initWithTimeIntervalSinceReferenceDate(timeIntervalSinceReferenceDateNow() + seconds);
}

NSDate* NSDate::date() {
  return alloc()->init()->autorelease();
}

NSDate* NSDate::dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) {
  return alloc()->initWithTimeIntervalSinceReferenceDate(seconds)->autorelease();
}

NSDate* NSDate::dateWithTimeIntervalSince1970(NSTimeInterval seconds) {
  return alloc()->initWithTimeIntervalSince1970(seconds)->autorelease();
}

NSDate* NSDate::dateWithTimeIntervalSinceNow(NSTimeInterval seconds) {
  return alloc()->initWithTimeIntervalSinceNow(seconds)->autorelease();
}

NSTimeInterval NSDate::timeIntervalSinceNow() const {
  // Future dates give a positive result and past ones a negative. The system clock can be set, so
  // the value may jump between calls.
  return seconds_ - timeIntervalSinceReferenceDateNow();
}

NSTimeInterval NSDate::timeIntervalSinceDate(const NSDate* other) const {
  if (!other)
    NSException::raise(NSInvalidArgumentException, "-[NSDate timeIntervalSinceDate:]: nil argument");
  return seconds_ - other->seconds_;
}

NSComparisonResult NSDate::compare(const NSDate* other) const {
  if (!other) NSException::raise(NSInvalidArgumentException, "-[NSDate compare:]: nil argument");
  if (seconds_ < other->seconds_) return NSOrderedAscending;
  if (seconds_ > other->seconds_) return NSOrderedDescending;
  return NSOrderedSame;
}

bool NSDate::isEqualToDate(const NSDate* other) const {
  // The doubles are compared exactly, without tolerance, so dates a microsecond apart are
  // different.
  return other && other->seconds_ == seconds_;
}

NSDate* NSDate::earlierDate(const NSDate* other) const {
  // A tie or a null argument picks the receiver.
  const NSDate* pick = other && other->seconds_ < seconds_ ? other : this;
  return objc_autorelease(const_cast<NSDate*>(pick)->retain());
}

NSDate* NSDate::laterDate(const NSDate* other) const {
  const NSDate* pick = other && other->seconds_ > seconds_ ? other : this;
  return objc_autorelease(const_cast<NSDate*>(pick)->retain());
}

NSString* NSDate::description() const {
  // Rounding down keeps times before 1970 in the right second: -0.5 becomes -1 and prints as
  // 1969-12-31 23:59:59, where a bare cast would give 0.
  const double unix = std::floor(seconds_ + NSTimeIntervalSince1970);
  std::tm fields{};
  // Converting NaN or infinity to time_t is undefined, so these print as the start of 1970.
  const time_t t = std::isfinite(unix) ? static_cast<time_t>(unix) : 0;
  gmtime_r(&t, &fields);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &fields);
  return NSString::stringWithUTF8String(text);
}

bool NSDate::isEqual(const NSObject* other) const {
  const NSDate* date = objc_cast<NSDate>(other);
  return date && date->seconds_ == seconds_;
}

NSUInteger NSDate::hash() const {
  // 0.0 and -0.0 compare equal in isEqual, so both must be hashed as the same value.
  return std::hash<double>{}(seconds_ == 0 ? 0.0 : seconds_);
}

NSObject* NSDate::copyWithZone(void*) const {
  return const_cast<NSDate*>(this)->retain();
}
