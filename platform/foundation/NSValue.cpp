// NSValue: boxed values, their type encodings and the sizes those imply.
#include <Foundation/NSValue.h>

#include <Foundation/NSException.h>
#include <Foundation/NSString.h>

#include "HexText.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <string_view>

// Boxes a C value as its type encoding plus a copy of its raw bytes. Creation runs through
// initWithBytes, which finds the byte count from the encoding: a small table answers for the
// geometry structures, and a recursive parser works out the size of everything else. The typed
// getters copy the bytes back only when both encoding and size match, and otherwise return a
// zeroed result. Equality, hashing and the description work on the same stored pair. The setup
// function registers the typed getters under their selector names.
static void SetUpNSValue(Class cls) {
  cls->addInstanceMethod("objCType", objc_imp<&NSValue::objCType>());
  cls->addInstanceMethod("rectValue", objc_imp<&NSValue::rectValue>());
  cls->addInstanceMethod("sizeValue", objc_imp<&NSValue::sizeValue>());
  cls->addInstanceMethod("pointValue", objc_imp<&NSValue::pointValue>());
  cls->addInstanceMethod("rangeValue", objc_imp<&NSValue::rangeValue>());
  cls->addInstanceMethod("pointerValue", objc_imp<&NSValue::pointerValue>());
}
OBJC_CLASS_IMPL_SETUP(NSValue, &SetUpNSValue)

namespace platform {
namespace {

constexpr std::string_view kQualifiers = "rnNoORVA";

// Rounds up to a multiple of `a`: 5 with alignment 4 gives (5 + 3) / 4 * 4 = 8.
std::size_t AlignUp(std::size_t n, std::size_t a) {
  return a > 1 ? (n + a - 1) / a * a : n;
}

// Skips a quoted field or class name ("name").
void SkipQuoted(const char*& p) {
  if (*p != '"') return;
  const char* end = std::strchr(p + 1, '"');
  // An unclosed quote moves p to the terminator, so the caller sees the end of the text.
  p = end ? end + 1 : p + std::strlen(p);
}

// Skips one type without working out its size (what a pointer points at may
// be an opaque structure).
bool SkipType(const char*& p) {
  while (*p && kQualifiers.find(*p) != std::string_view::npos)
    ++p;
  if (!*p) return false;
  const char open = *p;
  if (open == '^') return SkipType(++p);
  if (open == '@') {
    ++p;
    SkipQuoted(p);
    return true;
  }
  if (open != '{' && open != '(' && open != '[') {
    ++p;
    return true;
  }
  // One counter serves all three bracket kinds: "{A=[4i]}" goes 1, 2, 1, 0 and leaves p just past
  // the last '}'.
  int depth = 0;
  for (; *p; ++p) {
    if (*p == '{' || *p == '(' || *p == '[') ++depth;
    if (*p == '}' || *p == ')' || *p == ']') {
      if (--depth == 0) {
        ++p;
        return true;
      }
    }
  }
  return false;
}

// Declared ahead because structures and arrays recurse into it. On success p stands just past the
// type; on failure size and align are untouched, but p may have moved.
bool ParseType(const char*& p, std::size_t& size, std::size_t& align);

// The members of a structure or union up to `close`.
bool ParseMembers(const char*& p, char close, bool isUnion, std::size_t& size, std::size_t& align) {
  std::size_t offset = 0, maxAlign = 1, maxSize = 0;
  bool any = false;
  while (*p && *p != close) {
    SkipQuoted(p);
    std::size_t s = 0, a = 1;
    if (!ParseType(p, s, a)) return false;
    any = true;
    maxAlign = std::max(maxAlign, a);
    maxSize = std::max(maxSize, s);
    // Each member starts at its own alignment: in "{A=ci}" the char ends at 1, the int starts at
    // 4, and the offset becomes 8.
    offset = AlignUp(offset, a) + s;
  }
  if (*p != close || !any) return false;  // truncated, or opaque (no members)
  ++p;
  align = maxAlign;
  // The tail is padded to the widest alignment so that array elements stay aligned: "{A=ic}" ends
  // at 5 and takes 8. A union takes its largest member instead of the running offset.
  size = AlignUp(isUnion ? maxSize : offset, maxAlign);
  return true;
}

bool ParseType(const char*& p, std::size_t& size, std::size_t& align) {
  while (*p && kQualifiers.find(*p) != std::string_view::npos)
    ++p;
  auto scalar = [&](std::size_t n) {
    size = align = n;
    return true;
  };
  // At the end of the text this steps over the terminator before the default case refuses it, so
  // callers must not read through p after a failure.
  switch (*p++) {
    case 'c':
    case 'C':
    case 'B':
      return scalar(1);
    case 's':
    case 'S':
      return scalar(2);
    case 'i':
    case 'I':
    case 'f':
      return scalar(4);
    case 'l':
    case 'L':
      return scalar(sizeof(long));
    case 'q':
    case 'Q':
    case 'd':
      return scalar(8);
    case '*':
    case '#':
    case ':':
      return scalar(sizeof(void*));
    case '@':
      SkipQuoted(p);
      return scalar(sizeof(void*));
    case '^':
      // What is pointed at only has to be skipped, so "^{Foo}" and "^v" are accepted although
      // "{Foo}" and "v" have no size of their own.
      return SkipType(p) && scalar(sizeof(void*));
    case '{':
    case '(': {
      // The switch has already stepped past the opening bracket, hence p[-1].
      const char close = p[-1] == '{' ? '}' : ')';
      while (*p && *p != '=' && *p != close)
        ++p;
      if (*p != '=') return false;  // no member list: size unknown
      ++p;
      return ParseMembers(p, close, close == ')', size, align);
    }
    case '[': {
      std::size_t count = 0;
      if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
      while (std::isdigit(static_cast<unsigned char>(*p))) {
        count = count * 10 + static_cast<std::size_t>(*p++ - '0');
        // Checked after each digit, so the count is still small enough for the next multiplication
        // by ten not to wrap a 64-bit size_t.
        if (count > (std::size_t(1) << 32)) return false;
      }
      std::size_t s = 0, a = 1;
      if (!ParseType(p, s, a) || *p != ']') return false;
      ++p;
      // "[3{A=ic}]" gives 3 * 8 = 24 with alignment 4. A count of zero parses to size 0, which
      // initWithBytes refuses.
      size = count * s;
      align = a;
      return true;
    }
    default:  // 'v' has no size; bit fields ('b') and anything unknown are refused
      return false;
  }
}

}  // namespace

bool ObjCTypeSize(const char* type, std::size_t& size, std::size_t& alignment) {
  if (!type || !*type) return false;
  const char* p = type;
  std::size_t s = 0, a = 1;
  // The text must hold exactly one type: "ii" parses its first int, then fails on the leftover
  // character.
  if (!ParseType(p, s, a) || *p) return false;
  size = s;
  alignment = a;
  return true;
}

}  // namespace platform

namespace {

// The boxed geometry structures: their encodings keep the 32-bit original's
// spelling ("II" for the range) while the bytes are this platform's structs.
struct NativeEncoding {
  const char* type;
  std::size_t size;
  const char* label;
};
constexpr NativeEncoding kNativeEncodings[] = {
    {kQRXRectEncoding, sizeof(NSRect), "NSRect"},
    {kQRXSizeEncoding, sizeof(NSSize), "NSSize"},
    {kQRXRangeEncoding, sizeof(NSRange), "NSRange"},
    {kQRXPointEncoding, sizeof(NSPoint), "NSPoint"},
};

const NativeEncoding* FindNative(const char* type) {
  for (const NativeEncoding& e : kNativeEncodings)
    if (std::strcmp(e.type, type) == 0) return &e;
  return nullptr;
}

// A mismatch in encoding or length leaves the zeroed T. T must be trivially copyable; memcpy asks
// no alignment of the string's buffer.
template <class T>
T Unbox(const NSValue* v, const char* type, const std::string& bytes) {
  T out{};
  if (std::strcmp(v->objCType(), type) == 0 && bytes.size() == sizeof(T))
    std::memcpy(&out, bytes.data(), sizeof(T));
  return out;
}

}  // namespace

void NSValue::setContents(const char* type, const void* bytes, std::size_t size) {
  type_ = type;
  // The explicit length keeps zero bytes inside the value.
  bytes_.assign(static_cast<const char*>(bytes), size);
}

// Failure releases the receiver and returns null, so callers must go on with the returned pointer,
// not the one they called on.
NSValue* NSValue::initWithBytes(const void* value, const char* type) {
  std::size_t size = 0, align = 1;
  if (!value || !type) {
    release();
    return nullptr;
  }
  // The table has to be asked first: parsed, the range's "II" would give 4 + 4 = 8 bytes, whatever
  // sizeof(NSRange) is.
  if (const NativeEncoding* n = FindNative(type)) {
    size = n->size;
  } else if (!platform::ObjCTypeSize(type, size, align) || size == 0) {
    release();
    return nullptr;
  }
  setContents(type, value, size);
  return this;
}

NSValue* NSValue::valueWithBytes(const void* value, const char* type) {
  NSValue* v = alloc()->initWithBytes(value, type);
  return v ? v->autorelease() : nullptr;
}

NSValue* NSValue::valueWithPointer(const void* pointer) {
  // The pointer itself is the boxed value, so its address is passed; a null pointer can therefore
  // be boxed too.
  return valueWithBytes(&pointer, kQRXPointerEncoding);
}
NSValue* NSValue::valueWithRect(NSRect rect) {
  return valueWithBytes(&rect, kQRXRectEncoding);
}
NSValue* NSValue::valueWithSize(NSSize size) {
  return valueWithBytes(&size, kQRXSizeEncoding);
}
NSValue* NSValue::valueWithPoint(NSPoint point) {
  return valueWithBytes(&point, kQRXPointEncoding);
}
NSValue* NSValue::valueWithRange(NSRange range) {
  return valueWithBytes(&range, kQRXRangeEncoding);
}

void NSValue::getValue(void* buffer) const {
  // The buffer must have room for all the stored bytes; the overload with a size checks that
  // against the caller's figure first.
  if (buffer && !bytes_.empty()) std::memcpy(buffer, bytes_.data(), bytes_.size());
}

void NSValue::getValue(void* buffer, NSUInteger size) const {
  if (size != bytes_.size())
    NSException::raise(NSInvalidArgumentException, "-[NSValue getValue:size:]: size %lu does not match %lu",
                       static_cast<unsigned long>(size), static_cast<unsigned long>(bytes_.size()));
  getValue(buffer);
}

NSRect NSValue::rectValue() const {
  return Unbox<NSRect>(this, kQRXRectEncoding, bytes_);
}
NSSize NSValue::sizeValue() const {
  return Unbox<NSSize>(this, kQRXSizeEncoding, bytes_);
}
NSPoint NSValue::pointValue() const {
  return Unbox<NSPoint>(this, kQRXPointEncoding, bytes_);
}
NSRange NSValue::rangeValue() const {
  return Unbox<NSRange>(this, kQRXRangeEncoding, bytes_);
}

void* NSValue::pointerValue() const {
  void* p = nullptr;
  const char* type = objCType();
  // Any '^' encoding matches, whatever it points at, as does the C string "*".
  if ((type[0] == '^' || std::strcmp(type, "*") == 0) && bytes_.size() == sizeof(p))
    std::memcpy(&p, bytes_.data(), sizeof(p));
  return p;
}

bool NSValue::isEqualToValue(const NSValue* other) const {
  if (!other) return false;
  if (other == this) return true;
  // The comparison is bytewise, so padding inside a structure counts, and 0.0 differs from -0.0.
  return std::strcmp(objCType(), other->objCType()) == 0 && bytes_ == other->bytes_;
}

bool NSValue::isEqual(const NSObject* other) const {
  const NSValue* v = objc_cast<NSValue>(other);
  return v && isEqualToValue(v);
}

NSUInteger NSValue::hash() const {
  // Leaving out the encoding keeps the hash consistent with isEqualToValue: equal values have
  // equal bytes. Equal bytes of different types merely collide.
  return std::hash<std::string>{}(bytes_);
}

NSObject* NSValue::copyWithZone(void*) const {
  // The copy is the same object with one more reference, owned by the caller, which holds up only
  // while the contents stay unchanged after initialisation.
  return const_cast<NSValue*>(this)->retain();
}

NSString* NSValue::description() const {
  if (const NativeEncoding* n = FindNative(objCType())) {
    NSString* text = nullptr;
    // Compares addresses, not text: the table entry was initialised from these same constants.
    if (n->type == kQRXRectEncoding) text = NSStringFromRect(rectValue());
    if (n->type == kQRXSizeEncoding) text = NSStringFromSize(sizeValue());
    if (n->type == kQRXPointEncoding) text = NSStringFromPoint(pointValue());
    if (n->type == kQRXRangeEncoding) text = NSStringFromRange(rangeValue());
    return NSString::stringWithFormat("%s: %@", n->label, text);
  }
  const std::string hex =
      platform::HexText(reinterpret_cast<const unsigned char*>(bytes_.data()), bytes_.size());
  return NSString::stringWithUTF8String(hex.c_str());
}
