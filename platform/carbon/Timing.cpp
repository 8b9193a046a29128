// The Carbon timing calls on the monotonic clock: AbsoluteTime is
// nanoseconds of CLOCK_MONOTONIC.
#include <Carbon/DriverServices.h>

#include <cerrno>
#include <limits>

#include <time.h>

namespace {

constexpr UInt64 kForever = std::numeric_limits<UInt64>::max();

UInt64 DurationNanoseconds(Duration duration) {
  if (duration == durationForever) return kForever;
  if (duration >= 0) return UInt64(duration) * 1000000u;  // milliseconds
  return UInt64(-SInt64(duration)) * 1000u;               // microseconds
}

UInt64 SaturatingAdd(UInt64 a, UInt64 b) {
  return a > kForever - b ? kForever : a + b;
}

}  // namespace

AbsoluteTime UpTime() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return QRXUInt64ToWide(UInt64(now.tv_sec) * 1000000000u + UInt64(now.tv_nsec));
}

AbsoluteTime AddDurationToAbsolute(Duration duration, AbsoluteTime time) {
  return QRXUInt64ToWide(SaturatingAdd(QRXWideToUInt64(time), DurationNanoseconds(duration)));
}

AbsoluteTime DurationToAbsolute(Duration duration) {
  return QRXUInt64ToWide(DurationNanoseconds(duration));
}

AbsoluteTime SubAbsoluteFromAbsolute(AbsoluteTime left, AbsoluteTime right) {
  const UInt64 l = QRXWideToUInt64(left), r = QRXWideToUInt64(right);
  return QRXUInt64ToWide(l > r ? l - r : 0);
}

Nanoseconds AbsoluteToNanoseconds(AbsoluteTime time) {
  return time;
}

OSStatus MPDelayUntil(AbsoluteTime* expirationTime) {
  if (!expirationTime) return paramErr;
  const UInt64 deadline = QRXWideToUInt64(*expirationTime);
  timespec until;
  until.tv_sec = static_cast<time_t>(deadline / 1000000000u);
  until.tv_nsec = static_cast<long>(deadline % 1000000000u);
  // clock_nanosleep returns the error number; EINTR means a signal cut the
  // sleep short, so sleep again towards the same deadline.
  int result;
  while ((result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr)) == EINTR) {
  }
  return result == 0 ? noErr : paramErr;
}
