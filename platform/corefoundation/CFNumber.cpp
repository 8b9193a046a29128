// CFNumber and CFBoolean calls over NSNumber.
#include <CoreFoundation/CFNumber.h>

#include <cstring>

#include "CFInternal.h"
#include "foundation/NumberConversion.h"

namespace {

// Calls f with a value of the C type that a CFNumberType names; false for an
// unknown type.
template <class F>
bool WithCType(CFNumberType type, F&& f) {
  // Only the type of the value passed to f matters, since its content is a throwaway zero. Names
  // for the same C type share a branch, so a caller sees one instantiation per C type. For an
  // unknown type f is not called at all.
  switch (type) {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
      f(static_cast<signed char>(0));
      return true;
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
      f(short{0});
      return true;
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
      f(int{0});
      return true;
    case kCFNumberSInt64Type:
    case kCFNumberLongLongType:
      f(0LL);
      return true;
    case kCFNumberLongType:
    case kCFNumberCFIndexType:
      f(0L);
      return true;
    case kCFNumberNSIntegerType:
      f(NSInteger{0});
      return true;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
    // A CGFloat is handled as a float here, so CFNumberCreate reads, and CFNumberGetValue writes,
    // only sizeof(float) bytes for it.
    case kCFNumberCGFloatType:
      f(0.0f);
      return true;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
      f(0.0);
      return true;
  }
  return false;
}

// T picks the initializer at compile time. The type argument matters only when T is long, because
// NSInteger can be that same C type and then only the enum value tells the two apart.
template <class T>
NSNumber* NumberOf(CFNumberType type, T v) {
  // The stored type follows the C type, as numberWith... would make it.
  if constexpr (std::is_same_v<T, signed char>) return NSNumber::alloc()->initWithChar(static_cast<char>(v));
  if constexpr (std::is_same_v<T, short>) return NSNumber::alloc()->initWithShort(v);
  if constexpr (std::is_same_v<T, int>) return NSNumber::alloc()->initWithInt(v);
  if constexpr (std::is_same_v<T, long>)
    return type == kCFNumberNSIntegerType ? NSNumber::alloc()->initWithInteger(v)
                                          : NSNumber::alloc()->initWithLong(v);
  if constexpr (std::is_same_v<T, long long>) return NSNumber::alloc()->initWithLongLong(v);
  if constexpr (std::is_same_v<T, float>) return NSNumber::alloc()->initWithFloat(v);
  if constexpr (std::is_same_v<T, double>) return NSNumber::alloc()->initWithDouble(v);
  return nullptr;
}

}  // namespace

CFTypeID CFNumberGetTypeID() {
  return kQRXTypeIDNumber;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* valuePtr) {
  if (!valuePtr) return nullptr;
  NSNumber* result = nullptr;
  // The type of zero decides how many bytes are read from valuePtr. The copy goes through memcpy,
  // so the pointer need not be aligned for that type. An unknown type leaves result null.
  WithCType(type, [&](auto zero) {
    decltype(zero) v;
    std::memcpy(&v, valuePtr, sizeof v);
    result = NumberOf(type, v);
  });
  return result;
}

CFNumberType CFNumberGetType(CFNumberRef number) {
  if (!number) return kCFNumberSInt32Type;
  const char* t = number->objCType();
  if (std::strlen(t) != 1) return kCFNumberFloat64Type;  // a decimal number
  switch (t[0]) {
    case 'c':
      return kCFNumberSInt8Type;
    // Unsigned types report the next wider signed type, because their upper half would not fit the
    // signed type of the same size: an unsigned char of 200 exceeds 127, so it reports 16 bits.
    case 'C':
    case 's':
      return kCFNumberSInt16Type;
    case 'S':
    case 'i':
      return kCFNumberSInt32Type;
    case 'f':
      return kCFNumberFloat32Type;
    case 'd':
      return kCFNumberFloat64Type;
    default:
      return kCFNumberSInt64Type;
  }
}

// The size follows the reported type, not the stored one: an unsigned char gives 2. A null number
// reports the 32-bit type and so gives 4.
CFIndex CFNumberGetByteSize(CFNumberRef number) {
  switch (CFNumberGetType(number)) {
    case kCFNumberSInt8Type:
      return 1;
    case kCFNumberSInt16Type:
      return 2;
    case kCFNumberSInt32Type:
    case kCFNumberFloat32Type:
      return 4;
    default:
      return 8;
  }
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
  return number && number->scalarValue().kind == NSNumber::Scalar::kFloating;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* valuePtr) {
  if (!number || !valuePtr) return false;
  const NSNumber::Scalar s = number->scalarValue();
  bool exact = false;
  const bool known = WithCType(type, [&](auto zero) {
    decltype(zero) v;
    exact = platform::ConvertScalarExactly(s, v);
    // For a known type the buffer is overwritten even when the conversion was not exact, so a
    // false result does not mean that valuePtr was left alone. An unknown type writes nothing.
    std::memcpy(valuePtr, &v, sizeof v);
  });
  return known && exact;
}

// The cast relies on both result enums using -1, 0 and 1 for less, equal and greater. The context
// argument is ignored.
CFComparisonResult CFNumberCompare(CFNumberRef a, CFNumberRef b, void*) {
  return static_cast<CFComparisonResult>(
      platform::Required(a, "CFNumberCompare")->compare(platform::Required(b, "CFNumberCompare")));
}

CFTypeID CFBooleanGetTypeID() {
  return kQRXTypeIDBoolean;
}

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
  return boolean && boolean->boolValue();
}
