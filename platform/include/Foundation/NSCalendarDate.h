// NSCalendarDate: an NSDate seen in a time zone, with its calendar fields
// (proleptic Gregorian calendar, years of the common era).
#pragma once

#include <Foundation/NSDate.h>
#include <Foundation/NSTimeZone.h>

class NSCalendarDate : public NSDate {
  OBJC_CLASS(NSCalendarDate, NSDate)
  // Now, in the default time zone.
  NSCalendarDate* init();
  // The instant, in the default time zone.
  NSCalendarDate* initWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds);
  // The local time in `zone` (nil: the default time zone). Fields out of
  // their range carry over (month 13 is January of the next year, second 60
  // the next minute). A local time that occurs twice gives the earlier
  // instant; one skipped by a daylight-saving change is read with the offset
  // before the change (02:30 in a gap ending at 03:00 becomes 03:30).
  NSCalendarDate* initWithYear(NSInteger year, NSUInteger month, NSUInteger day, NSUInteger hour,
                               NSUInteger minute, NSUInteger second, NSTimeZone* zone);

  // Autoreleased forms.
  static NSCalendarDate* calendarDate();
  static NSCalendarDate* dateWithYear(NSInteger year, NSUInteger month, NSUInteger day, NSUInteger hour,
                                      NSUInteger minute, NSUInteger second, NSTimeZone* zone);
  static NSCalendarDate* dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds);

  NSInteger yearOfCommonEra() const { return fields_.year; }
  NSInteger monthOfYear() const { return fields_.month; }      // 1...12
  NSInteger dayOfMonth() const { return fields_.day; }         // 1...31
  NSInteger hourOfDay() const { return fields_.hour; }         // 0...23
  NSInteger minuteOfHour() const { return fields_.minute; }    // 0...59
  NSInteger secondOfMinute() const { return fields_.second; }  // 0...59
  NSInteger dayOfWeek() const { return fields_.dayOfWeek; }    // 0 Sunday ... 6 Saturday
  NSInteger dayOfYear() const { return fields_.dayOfYear; }    // 1...366

  NSTimeZone* timeZone() const { return zone_.get(); }
  // Shows the same instant in another zone (nil: the default time zone).
  void setTimeZone(NSTimeZone* zone);

  // "2012-07-14 08:05:09 +0200".
  NSString* description() const override;
  NSObject* copyWithZone(void* zone) const override;  // a new date (the time zone can change)

 protected:
  NSCalendarDate() = default;

 private:
  struct Fields {
    NSInteger year = 2001, month = 1, day = 1, hour = 0, minute = 0, second = 0, dayOfWeek = 1, dayOfYear = 1;
  };
  void computeFields();
  NSRef<NSTimeZone> zone_;
  Fields fields_;
};
