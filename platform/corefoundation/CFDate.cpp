// CFDate: the Core Foundation calls on instants, over the same NSDate objects.
#include <CoreFoundation/CFDate.h>

// Treats instants as seconds from the reference date, kept in NSDate objects; differences and
// ordering are plain arithmetic on the numbers CFDateGetAbsoluteTime reads.
CFAbsoluteTime CFAbsoluteTimeGetCurrent() {
  return NSDate::timeIntervalSinceReferenceDateNow();
}

CFTypeID CFDateGetTypeID() {
  return kQRXTypeIDDate;
}

CFDateRef CFDateCreate(CFAllocatorRef, CFAbsoluteTime at) {
  return NSDate::alloc()->initWithTimeIntervalSinceReferenceDate(at);
}

CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef date) {
  return objc_send(date, &NSDate::timeIntervalSinceReferenceDate);
}

// Positive when `date` is the later one: 10 against 4 gives 6, and swapped gives -6.
CFTimeInterval CFDateGetTimeIntervalSinceDate(CFDateRef date, CFDateRef other) {
  return CFDateGetAbsoluteTime(date) - CFDateGetAbsoluteTime(other);
}

CFComparisonResult CFDateCompare(CFDateRef date, CFDateRef other, void*) {
  const CFAbsoluteTime a = CFDateGetAbsoluteTime(date), b = CFDateGetAbsoluteTime(other);
  // Equality is what remains when neither is smaller, so a NaN time compares equal to everything.
  return a < b ? kCFCompareLessThan : a > b ? kCFCompareGreaterThan : kCFCompareEqualTo;
}
