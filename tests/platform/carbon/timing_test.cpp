// The Carbon timing calls: durations in milliseconds and microseconds on
// the monotonic clock, and waits that last at least as long as asked.
#include <Carbon/DriverServices.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Checks the conversion of signed durations to 64-bit nanosecond times, the arithmetic on those
// times, and waiting for one. A positive duration counts milliseconds and a negative one
// microseconds, so 1 gives 1000000 and -500 gives 500000. Sums stop at the largest value and
// differences at 0, where plain unsigned arithmetic would wrap round. A wait takes a deadline, not
// a length, so a duration is first added to UpTime.
TEST(TimingTest, DurationsCountMillisecondsAndMicroseconds) {
  struct Row {
    Duration duration;
    UInt64 nanoseconds;
  };
  const Row rows[] = {
      {durationImmediate, 0},
      {1, 1000000},
      {durationSecond, 1000000000},
      {-1, 1000},
      {-500, 500000},
      {durationForever, std::numeric_limits<UInt64>::max()},
  };
  const AbsoluteTime start = QRXUInt64ToWide(5000000000ull);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.duration);
    EXPECT_EQ(QRXWideToUInt64(DurationToAbsolute(row.duration)), row.nanoseconds);
    // Forever stays at the largest value; a plain sum would wrap to 4999999999, just before the
    // start.
    const UInt64 expected =
        row.duration == durationForever ? row.nanoseconds : 5000000000ull + row.nanoseconds;
    EXPECT_EQ(QRXWideToUInt64(AddDurationToAbsolute(row.duration, start)), expected);
  }
  // A sum past the end stays at the end.
  const AbsoluteTime late = QRXUInt64ToWide(std::numeric_limits<UInt64>::max() - 10);
  // Only 10 nanoseconds are left, and one millisecond needs 1000000.
  EXPECT_EQ(QRXWideToUInt64(AddDurationToAbsolute(1, late)), std::numeric_limits<UInt64>::max());
  EXPECT_EQ(QRXWideToUInt64(SubAbsoluteFromAbsolute(start, late)), 0u);
  EXPECT_EQ(QRXWideToUInt64(SubAbsoluteFromAbsolute(late, start)),
            std::numeric_limits<UInt64>::max() - 10 - 5000000000ull);
}

TEST(TimingTest, UpTimeRunsForward) {
  const UInt64 first = QRXWideToUInt64(UpTime());
  const UInt64 second = QRXWideToUInt64(UpTime());
  EXPECT_GT(first, 0u);
  // Equal readings are allowed, as two calls may fall within one step of the clock.
  EXPECT_LE(first, second);
  EXPECT_EQ(QRXWideToUInt64(AbsoluteToNanoseconds(QRXUInt64ToWide(first))), first);
}

TEST(TimingTest, DelayUntilWaitsAtLeastTheDuration) {
  const Duration durations[] = {1, 5, -250, 20};
  for (Duration duration : durations) {
    SCOPED_TRACE(duration);
    AbsoluteTime deadline = AddDurationToAbsolute(duration, UpTime());
    ASSERT_EQ(MPDelayUntil(&deadline), noErr);
    // Only the lower bound is checked, since the scheduler may wake the thread late.
    EXPECT_GE(QRXWideToUInt64(UpTime()), QRXWideToUInt64(deadline));
  }
}

TEST(TimingTest, DelayUntilThePastReturnsAndNullIsAnError) {
  AbsoluteTime past = QRXUInt64ToWide(1);
  EXPECT_EQ(MPDelayUntil(&past), noErr);
  EXPECT_EQ(MPDelayUntil(nullptr), paramErr);
}

}  // namespace
