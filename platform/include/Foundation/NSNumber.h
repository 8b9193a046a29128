// NSNumber: a boxed C number that keeps the type it was made with ("c", "C",
// "s", "S", "i", "I", "l", "L", "q", "Q", "f", "d" as objCType) and converts
// to any other on request. numberWithBool: gives the shared Core Foundation
// booleans (kCFBooleanTrue/False), whose objCType is "c", as in Cocoa.
//
// NSDecimalNumber is a decimal number (mantissa and power of ten) with an
// encoding of its own, which is none of the above.
#pragma once

#include <Foundation/NSString.h>
#include <Foundation/NSValue.h>

class NSNumber : public NSValue {
  OBJC_CLASS(NSNumber, NSValue)
  NSNumber* initWithChar(char v);
  NSNumber* initWithUnsignedChar(unsigned char v);
  NSNumber* initWithShort(short v);
  NSNumber* initWithUnsignedShort(unsigned short v);
  NSNumber* initWithInt(int v);
  NSNumber* initWithUnsignedInt(unsigned int v);
  NSNumber* initWithLong(long v);
  NSNumber* initWithUnsignedLong(unsigned long v);
  NSNumber* initWithLongLong(long long v);
  NSNumber* initWithUnsignedLongLong(unsigned long long v);
  NSNumber* initWithFloat(float v);
  NSNumber* initWithDouble(double v);
  NSNumber* initWithInteger(NSInteger v);           // "q"
  NSNumber* initWithUnsignedInteger(NSUInteger v);  // "Q"
  // Releases the receiver and returns the shared boolean.
  NSNumber* initWithBool(BOOL v);

  // Autoreleased forms (numberWithBool: returns the immortal shared boolean).
  static NSNumber* numberWithChar(char v);
  static NSNumber* numberWithUnsignedChar(unsigned char v);
  static NSNumber* numberWithShort(short v);
  static NSNumber* numberWithUnsignedShort(unsigned short v);
  static NSNumber* numberWithInt(int v);
  static NSNumber* numberWithUnsignedInt(unsigned int v);
  static NSNumber* numberWithLong(long v);
  static NSNumber* numberWithUnsignedLong(unsigned long v);
  static NSNumber* numberWithLongLong(long long v);
  static NSNumber* numberWithUnsignedLongLong(unsigned long long v);
  static NSNumber* numberWithFloat(float v);
  static NSNumber* numberWithDouble(double v);
  static NSNumber* numberWithInteger(NSInteger v);
  static NSNumber* numberWithUnsignedInteger(NSUInteger v);
  static NSNumber* numberWithBool(BOOL v);

  // Conversions as C casts do them, except that a floating value outside the
  // target's range saturates (and NaN gives 0) instead of being undefined.
  BOOL boolValue() const;  // non-zero
  char charValue() const;
  unsigned char unsignedCharValue() const;
  short shortValue() const;
  unsigned short unsignedShortValue() const;
  int intValue() const;
  unsigned int unsignedIntValue() const;
  long longValue() const;
  unsigned long unsignedLongValue() const;
  long long longLongValue() const;
  unsigned long long unsignedLongLongValue() const;
  float floatValue() const;
  double doubleValue() const;
  NSInteger integerValue() const;
  NSUInteger unsignedIntegerValue() const;
  NSString* stringValue() const;  // autoreleased

  // Ordered by value across all types (2 == 2.0; -1 < UINT64_MAX).
  NSComparisonResult compare(const NSNumber* other) const;
  bool isEqualToNumber(const NSNumber* other) const;

  NSString* description() const override;
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;  // equal numbers hash alike, whatever their types

  // The value as one of three kinds, for conversions and comparisons.
  struct Scalar {
    enum Kind { kSigned, kUnsigned, kFloating } kind;
    long long i;
    unsigned long long u;
    double d;
  };
  virtual Scalar scalarValue() const;

 protected:
  NSNumber() = default;
  template <class T>
  NSNumber* initWithValue(const char* type, T v);
};

// A decimal number: mantissa × 10^exponent, exact for decimal text.
class NSDecimalNumber : public NSNumber {
  OBJC_CLASS(NSDecimalNumber, NSNumber)
  NSDecimalNumber* initWithMantissa(unsigned long long mantissa, short exponent, bool isNegative);
  // Text such as "-12.50" or "3e4"; null when it is not a decimal number.
  NSDecimalNumber* initWithString(const NSString* text);
  static NSDecimalNumber* decimalNumberWithMantissa(unsigned long long mantissa, short exponent,
                                                    bool isNegative);
  static NSDecimalNumber* decimalNumberWithString(const NSString* text);

  // objCType is "{?=Qsc}" (mantissa, exponent, sign): none of NSNumber's encodings.
  Scalar scalarValue() const override;
  NSString* description() const override;  // the exact decimal text

  unsigned long long mantissa() const { return mantissa_; }
  short exponent() const { return exponent_; }
  bool isNegative() const { return negative_; }

 protected:
  NSDecimalNumber() = default;

 private:
  unsigned long long mantissa_ = 0;
  short exponent_ = 0;
  bool negative_ = false;
};
