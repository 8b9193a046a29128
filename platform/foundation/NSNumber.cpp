// NSNumber, the shared booleans and NSDecimalNumber.
#include <Foundation/NSNumber.h>

#include <CoreFoundation/CFNumber.h>
#include <Foundation/NSException.h>

#include "NumberConversion.h"

#include <cinttypes>
#include <climits>
#include <cstring>
#include <functional>
#include <string>

namespace {

// The class of the two shared booleans, as Cocoa's.
class QRXCFBoolean : public NSNumber {
  OBJC_CLASS(QRXCFBoolean, NSNumber)
  static NSNumber* make(bool v);
};

// Ties the class to its CF type ID and maps selector names to the C++ getters, so a getter needs a
// line here to be found by the selector.
void SetUpNSNumber(Class cls) {
  QRXRegisterCFTypeID(cls, kQRXTypeIDNumber);
  cls->addInstanceMethod("boolValue", objc_imp<&NSNumber::boolValue>());
  cls->addInstanceMethod("charValue", objc_imp<&NSNumber::charValue>());
  cls->addInstanceMethod("unsignedCharValue", objc_imp<&NSNumber::unsignedCharValue>());
  cls->addInstanceMethod("shortValue", objc_imp<&NSNumber::shortValue>());
  cls->addInstanceMethod("unsignedShortValue", objc_imp<&NSNumber::unsignedShortValue>());
  cls->addInstanceMethod("intValue", objc_imp<&NSNumber::intValue>());
  cls->addInstanceMethod("unsignedIntValue", objc_imp<&NSNumber::unsignedIntValue>());
  cls->addInstanceMethod("longValue", objc_imp<&NSNumber::longValue>());
  cls->addInstanceMethod("unsignedLongValue", objc_imp<&NSNumber::unsignedLongValue>());
  cls->addInstanceMethod("longLongValue", objc_imp<&NSNumber::longLongValue>());
  cls->addInstanceMethod("unsignedLongLongValue", objc_imp<&NSNumber::unsignedLongLongValue>());
  cls->addInstanceMethod("floatValue", objc_imp<&NSNumber::floatValue>());
  cls->addInstanceMethod("doubleValue", objc_imp<&NSNumber::doubleValue>());
  cls->addInstanceMethod("stringValue", objc_imp<&NSNumber::stringValue>());
}

// Booleans get their own type ID, which sets them apart from plain numbers although they are
// NSNumbers too.
void SetUpBoolean(Class cls) {
  QRXRegisterCFTypeID(cls, kQRXTypeIDBoolean);
}

}  // namespace

OBJC_CLASS_IMPL_SETUP(NSNumber, &SetUpNSNumber)
OBJC_CLASS_IMPL(NSDecimalNumber)
OBJC_CLASS_IMPL_NAMED(QRXCFBoolean, "__NSCFBoolean", &SetUpBoolean)

template <class T>
NSNumber* NSNumber::initWithValue(const char* type, T v) {
  // The type code must describe T: scalarValue() later chooses how to read the bytes from the code
  // alone and gives 0 when the sizes differ.
  setContents(type, &v, sizeof v);
  return this;
}

// Stores 1 or 0 under the code "c", so a boolean reads as a signed scalar: true prints as "1" and
// equals numberWithInt(1).
NSNumber* QRXCFBoolean::make(bool v) {
  NSNumber* b = alloc()->initWithValue("c", static_cast<char>(v ? 1 : 0));
  b->makeImmortal();
  return b;
}

// Function-local statics are built on the first call, so this also works from the static
// initializers of other files. Callers get one of the same two pointers each time.
NSNumber* platform::SharedBoolean(bool value) {
  static NSNumber* const yes = QRXCFBoolean::make(true);
  static NSNumber* const no = QRXCFBoolean::make(false);
  return value ? yes : no;
}

// Taken from SharedBoolean() so that these constants and the results of numberWithBool() are the
// same objects.
const CFBooleanRef kCFBooleanTrue = platform::SharedBoolean(true);
const CFBooleanRef kCFBooleanFalse = platform::SharedBoolean(false);

// One init and one factory per C type: the table of objCTypes.
#define QRX_NUMBER_KIND(Name, CType, Code)            \
  NSNumber* NSNumber::initWith##Name(CType v) {       \
    return initWithValue(Code, v);                    \
  }                                                   \
  NSNumber* NSNumber::numberWith##Name(CType v) {     \
    return alloc()->initWith##Name(v)->autorelease(); \
  }
// Each code must have a case in scalarValue() that reads a type of the same size. Integer and
// UnsignedInteger share "q" and "Q" with the long long kinds, which relies on NSInteger being as
// wide as long long.
QRX_NUMBER_KIND(Char, char, "c")
QRX_NUMBER_KIND(UnsignedChar, unsigned char, "C")
QRX_NUMBER_KIND(Short, short, "s")
QRX_NUMBER_KIND(UnsignedShort, unsigned short, "S")
QRX_NUMBER_KIND(Int, int, "i")
QRX_NUMBER_KIND(UnsignedInt, unsigned int, "I")
QRX_NUMBER_KIND(Long, long, "l")
QRX_NUMBER_KIND(UnsignedLong, unsigned long, "L")
QRX_NUMBER_KIND(LongLong, long long, "q")
QRX_NUMBER_KIND(UnsignedLongLong, unsigned long long, "Q")
QRX_NUMBER_KIND(Float, float, "f")
QRX_NUMBER_KIND(Double, double, "d")
QRX_NUMBER_KIND(Integer, NSInteger, "q")
QRX_NUMBER_KIND(UnsignedInteger, NSUInteger, "Q")
#undef QRX_NUMBER_KIND

NSNumber* NSNumber::initWithBool(BOOL v) {
  // The freshly allocated object is given up for a shared one, so callers must go on with the
  // returned pointer and not the one they called this on.
  release();
  return platform::SharedBoolean(v);
}

// Needs no autorelease, because the shared booleans are immortal.
NSNumber* NSNumber::numberWithBool(BOOL v) {
  return platform::SharedBoolean(v);
}

// Widens the stored bytes to one of three kinds: signed, unsigned or floating. The getters,
// comparison, hash and description work from this result, so a new type code needs handling only
// here.
NSNumber::Scalar NSNumber::scalarValue() const {
  // A signed zero is the answer for type codes the switch does not know.
  Scalar s{Scalar::kSigned, 0, 0, 0};
  auto read = [this](auto zero) {
    decltype(zero) v = zero;
    // A size mismatch leaves the value at zero instead of reading past the bytes. memcpy avoids
    // any demand on their alignment.
    if (bytes_.size() == sizeof v) std::memcpy(&v, bytes_.data(), sizeof v);
    return v;
  };
  // Encodings of more than one character, such as structs, are turned into 0 and reach the default
  // case.
  switch (type_.size() == 1 ? type_[0] : 0) {
    case 'c':
      // Read as signed char because the signedness of plain char depends on the platform: the byte
      // 0xFF gives -1 everywhere.
      s.i = read(static_cast<signed char>(0));
      break;
    case 's':
      s.i = read(short{0});
      break;
    case 'i':
      s.i = read(int{0});
      break;
    case 'l':
      s.i = read(long{0});
      break;
    case 'q':
      s.i = read(0LL);
      break;
    case 'C':
      // Unsigned types narrower than 64 bits fit in the signed field, so they stay kSigned; only
      // "L" and "Q" use the unsigned one.
      s.i = read(static_cast<unsigned char>(0));
      break;
    case 'S':
      s.i = read(static_cast<unsigned short>(0));
      break;
    case 'I':
      s.i = read(0u);
      break;
    case 'L':
      s.kind = Scalar::kUnsigned;
      s.u = read(0ul);
      break;
    case 'Q':
      s.kind = Scalar::kUnsigned;
      s.u = read(0ull);
      break;
    case 'f':
      s.kind = Scalar::kFloating;
      s.d = read(0.0f);
      break;
    case 'd':
      s.kind = Scalar::kFloating;
      s.d = read(0.0);
      break;
    default:
      break;
  }
  return s;
}

// This getter and those below differ only in the target type; ConvertScalar decides what happens
// to values the target cannot hold.
BOOL NSNumber::boolValue() const {
  return platform::ConvertScalar<bool>(scalarValue());
}
char NSNumber::charValue() const {
  return platform::ConvertScalar<char>(scalarValue());
}
unsigned char NSNumber::unsignedCharValue() const {
  return platform::ConvertScalar<unsigned char>(scalarValue());
}
short NSNumber::shortValue() const {
  return platform::ConvertScalar<short>(scalarValue());
}
unsigned short NSNumber::unsignedShortValue() const {
  return platform::ConvertScalar<unsigned short>(scalarValue());
}
int NSNumber::intValue() const {
  return platform::ConvertScalar<int>(scalarValue());
}
unsigned int NSNumber::unsignedIntValue() const {
  return platform::ConvertScalar<unsigned int>(scalarValue());
}
long NSNumber::longValue() const {
  return platform::ConvertScalar<long>(scalarValue());
}
unsigned long NSNumber::unsignedLongValue() const {
  return platform::ConvertScalar<unsigned long>(scalarValue());
}
long long NSNumber::longLongValue() const {
  return platform::ConvertScalar<long long>(scalarValue());
}
unsigned long long NSNumber::unsignedLongLongValue() const {
  return platform::ConvertScalar<unsigned long long>(scalarValue());
}
float NSNumber::floatValue() const {
  return platform::ConvertScalar<float>(scalarValue());
}
double NSNumber::doubleValue() const {
  return platform::ConvertScalar<double>(scalarValue());
}
NSInteger NSNumber::integerValue() const {
  return platform::ConvertScalar<NSInteger>(scalarValue());
}
NSUInteger NSNumber::unsignedIntegerValue() const {
  return platform::ConvertScalar<NSUInteger>(scalarValue());
}

namespace {

// -1, 0, 1 by value across kinds; NaN orders before every number and equals NaN.
int CompareScalars(const NSNumber::Scalar& a, const NSNumber::Scalar& b) {
  using K = NSNumber::Scalar;
  auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  // One floating side is enough to compare both as long double, so 2.5 against the integer 2 gives
  // 1 and is not cut to 2 first.
  if (a.kind == K::kFloating || b.kind == K::kFloating) {
    auto wide = [](const K& s) {
      return s.kind == K::kFloating ? static_cast<long double>(s.d)
             : s.kind == K::kSigned ? static_cast<long double>(s.i)
                                    : static_cast<long double>(s.u);
    };
    const long double x = wide(a), y = wide(b);
    // NaN is handled before sign(), which would report it equal to everything because both of its
    // comparisons are false.
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) ? (std::isnan(y) ? 0 : -1) : 1;
    return sign(x, y);
  }
  if (a.kind == b.kind) return a.kind == K::kSigned ? sign(a.i, b.i) : sign(a.u, b.u);
  // A negative value is decided before the cast, which would turn -1 into the largest unsigned
  // value and order it last. From zero up the cast is exact.
  if (a.kind == K::kSigned) return a.i < 0 ? -1 : sign(static_cast<unsigned long long>(a.i), b.u);
  return b.i < 0 ? 1 : sign(a.u, static_cast<unsigned long long>(b.i));
}

}  // namespace

// The raise must not return, since other is dereferenced right after it. The cast relies on
// NSOrderedAscending, NSOrderedSame and NSOrderedDescending being -1, 0 and 1.
NSComparisonResult NSNumber::compare(const NSNumber* other) const {
  if (!other) NSException::raise(NSInvalidArgumentException, "-[NSNumber compare:]: nil argument");
  return static_cast<NSComparisonResult>(CompareScalars(scalarValue(), other->scalarValue()));
}

bool NSNumber::isEqualToNumber(const NSNumber* other) const {
  return other && (other == this || CompareScalars(scalarValue(), other->scalarValue()) == 0);
}

// Equality goes by value and not by stored type: numberWithInt(2) equals numberWithDouble(2.0). A
// change here has to be matched in hash().
bool NSNumber::isEqual(const NSObject* other) const {
  const NSNumber* n = objc_cast<NSNumber>(other);
  return n && isEqualToNumber(n);
}

NSUInteger NSNumber::hash() const {
  // Integral values hash as integers whatever their kind, so that equal
  // numbers of different types hash alike.
  const Scalar s = scalarValue();
  if (s.kind == Scalar::kUnsigned) {
    // Only values above INT64_MAX need the unsigned hash; an unsigned 5 takes the signed path
    // below and hashes like an int 5.
    if (s.u > static_cast<unsigned long long>(INT64_MAX)) return std::hash<unsigned long long>{}(s.u);
    return std::hash<long long>{}(static_cast<long long>(s.u));
  }
  if (s.kind == Scalar::kFloating) {
    // Whole doubles hash as integers, so 3.0 hashes like 3. The limit 9.2e18 lies just under 2^63,
    // about 9.223e18, which keeps the cast to long long in range.
    if (std::isfinite(s.d) && std::trunc(s.d) == s.d && std::fabs(s.d) < 9.2e18)
      return std::hash<long long>{}(static_cast<long long>(s.d));
    // Doubles this large have no fractional part, so no trunc test is needed. The limit 1.8e19
    // stays under 2^64, about 1.845e19, to keep the cast in range.
    if (std::isfinite(s.d) && s.d >= 9.2e18 && s.d < 1.8e19)
      return std::hash<unsigned long long>{}(static_cast<unsigned long long>(s.d));
    return std::hash<double>{}(s.d);
  }
  return std::hash<long long>{}(s.i);
}

NSString* NSNumber::description() const {
  const Scalar s = scalarValue();
  switch (s.kind) {
    case Scalar::kSigned:
      return NSString::stringWithFormat("%lld", s.i);
    case Scalar::kUnsigned:
      return NSString::stringWithFormat("%llu", s.u);
    case Scalar::kFloating:
      break;
  }
  // Floats get 7 significant digits and doubles 16, which hides binary rounding: 0.1 prints as
  // "0.1", where 17 digits would give 0.10000000000000001.
  return NSString::stringWithFormat(std::strcmp(objCType(), "f") == 0 ? "%0.7g" : "%0.16g", s.d);
}

NSString* NSNumber::stringValue() const {
  return description();
}

// NSDecimalNumber

namespace {

// The bytes handed to setContents() for a decimal. Field order and types must agree with
// kDecimalEncoding.
struct DecimalBytes {
  unsigned long long mantissa;
  short exponent;
  char negative;
};
// Being longer than one character, this code is not read by the switch in NSNumber::scalarValue();
// NSDecimalNumber works from its own fields instead.
constexpr const char* kDecimalEncoding = "{?=Qsc}";

}  // namespace

// The value is mantissa times ten to the exponent, with the sign held apart: 125, -2 and true mean
// -1.25.
NSDecimalNumber* NSDecimalNumber::initWithMantissa(unsigned long long mantissa, short exponent,
                                                   bool isNegative) {
  mantissa_ = mantissa;
  exponent_ = exponent;
  // Zero never carries a sign, so it cannot print as "-0".
  negative_ = isNegative && mantissa != 0;
  DecimalBytes b;
  std::memset(&b, 0, sizeof b);  // padding included, so equal values have equal bytes
  b.mantissa = mantissa_;
  b.exponent = exponent_;
  b.negative = negative_;
  setContents(kDecimalEncoding, &b, sizeof b);
  return this;
}

// Accepts an optional sign, digits with at most one point, and an optional exponent. "-12.50e3"
// gives mantissa 1250 and exponent -2 + 3 = 1, that is -12500. Null text is treated as empty and
// fails for lack of digits.
NSDecimalNumber* NSDecimalNumber::initWithString(const NSString* text) {
  const std::string s = text ? text->utf8() : std::string();
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  unsigned long long mantissa = 0;
  long exponent = 0;
  bool digits = false, point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    digits = true;
    const unsigned d = static_cast<unsigned>(c - '0');
    // The limit is rearranged so that mantissa * 10 + d is known to fit before it is computed.
    if (mantissa <= (ULLONG_MAX - d) / 10) {
      mantissa = mantissa * 10 + d;
      if (point) --exponent;
    } else if (!point) {
      ++exponent;  // digits beyond the mantissa's precision only scale it
    }
  }
  // An exponent counts only after a digit, so "e5" stops here with characters left over and is
  // refused below.
  if (digits && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
    long e = 0;
    bool expDigits = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      expDigits = true;
      // Stops e from growing past six digits, so it cannot overflow, while the loop still consumes
      // the remaining digits.
      if (e < 100000) e = e * 10 + (s[i] - '0');
    }
    // An exponent mark without digits, as in "1e" or "1e+", makes the whole text invalid.
    if (!expDigits) digits = false;
    exponent += expNegative ? -e : e;
  }
  // The text must be used up to its end, so "12abc" fails, and the exponent must fit a short for
  // the cast below. On failure the object is released here and the caller gets null.
  if (!digits || i != s.size() || exponent < -32768 || exponent > 32767) {
    release();
    return nullptr;
  }
  return initWithMantissa(mantissa, static_cast<short>(exponent), negative);
}

NSDecimalNumber* NSDecimalNumber::decimalNumberWithMantissa(unsigned long long mantissa, short exponent,
                                                            bool isNegative) {
  return alloc()->initWithMantissa(mantissa, exponent, isNegative)->autorelease();
}

NSDecimalNumber* NSDecimalNumber::decimalNumberWithString(const NSString* text) {
  NSDecimalNumber* d = alloc()->initWithString(text);
  return d ? d->autorelease() : nullptr;
}

NSNumber::Scalar NSDecimalNumber::scalarValue() const {
  // Whole values that fit a 64-bit integer stay exact; the rest are doubles.
  unsigned long long whole = mantissa_;
  // A negative exponent goes straight to the double path, even for a whole value such as 50 with
  // exponent -1.
  bool fits = exponent_ >= 0;
  for (short e = 0; fits && e < exponent_; ++e) {
    // Once a step would overflow, the loop ends and the wrapped product is not used. For 3 with
    // exponent 2 it runs twice and gives 300.
    if (whole > ULLONG_MAX / 10) fits = false;
    whole *= 10;
  }
  if (fits && !negative_) return Scalar{Scalar::kUnsigned, 0, whole, 0};
  // Negative values stay exact down to -INT64_MAX; larger magnitudes become doubles.
  if (fits && whole <= static_cast<unsigned long long>(INT64_MAX))
    return Scalar{Scalar::kSigned, -static_cast<long long>(whole), 0, 0};
  const double d = static_cast<double>(mantissa_) * std::pow(10.0, exponent_);
  return Scalar{Scalar::kFloating, 0, 0, negative_ ? -d : d};
}

NSString* NSDecimalNumber::description() const {
  std::string digits = std::to_string(mantissa_);
  if (exponent_ >= 0) {
    // Zero is not padded, so 0 with exponent 3 prints "0" and not "0000".
    if (mantissa_ != 0) digits.append(static_cast<size_t>(exponent_), '0');
  } else {
    const size_t frac = static_cast<size_t>(-exponent_);
    // Pads until one digit is left before the point: 5 with exponent -3 becomes "0005" and then
    // "0.005".
    if (digits.size() <= frac) digits.insert(0, frac - digits.size() + 1, '0');
    digits.insert(digits.size() - frac, ".");
    // The point ends this loop at the latest, so zeros of the whole part survive: "10.00" shrinks
    // to "10." and then to "10".
    while (digits.back() == '0')
      digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
  }
  if (negative_) digits.insert(0, "-");
  return NSString::stringWithUTF8String(digits.c_str());
}
