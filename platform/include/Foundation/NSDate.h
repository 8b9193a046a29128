// NSDate: an instant, as seconds since the reference date 2001-01-01
// 00:00:00 UTC. The same objects are Core Foundation's CFDate (toll-free).
#pragma once

#include <Foundation/NSObject.h>
#include <Foundation/NSString.h>

using NSTimeInterval = double;

// Seconds from 1970-01-01 00:00:00 UTC to the reference date.
inline constexpr NSTimeInterval NSTimeIntervalSince1970 = 978307200.0;

class NSDate : public NSObject {
  OBJC_CLASS(NSDate, NSObject)
  NSDate* init();  // now
  NSDate* initWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds);
  NSDate* initWithTimeIntervalSince1970(NSTimeInterval seconds);
  NSDate* initWithTimeIntervalSinceNow(NSTimeInterval seconds);

  // Autoreleased forms.
  static NSDate* date();
  static NSDate* dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds);
  static NSDate* dateWithTimeIntervalSince1970(NSTimeInterval seconds);
  static NSDate* dateWithTimeIntervalSinceNow(NSTimeInterval seconds);
  // The reference date's seconds for now.
  static NSTimeInterval timeIntervalSinceReferenceDateNow();

  NSTimeInterval timeIntervalSinceReferenceDate() const { return seconds_; }
  NSTimeInterval timeIntervalSince1970() const { return seconds_ + NSTimeIntervalSince1970; }
  NSTimeInterval timeIntervalSinceNow() const;
  // Seconds from `other` to this date; raises NSInvalidArgumentException for nil.
  NSTimeInterval timeIntervalSinceDate(const NSDate* other) const;

  // Raises NSInvalidArgumentException for nil, as Cocoa does.
  NSComparisonResult compare(const NSDate* other) const;
  bool isEqualToDate(const NSDate* other) const;
  // Autoreleased; this date for nil.
  NSDate* earlierDate(const NSDate* other) const;
  NSDate* laterDate(const NSDate* other) const;

  // "2001-01-01 00:00:00 +0000" (UTC).
  NSString* description() const override;
  // Equal to any NSDate (calendar dates included) of the same instant.
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;
  NSObject* copyWithZone(void* zone) const override;  // immutable: the same object

 protected:
  NSDate() = default;
  NSTimeInterval seconds_ = 0;
};
