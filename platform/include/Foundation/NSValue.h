// NSValue: a boxed C value with its Objective-C type encoding. The geometry
// values use the encodings of the 32-bit original, which host-value
// conversion compares as whole strings.
#pragma once

#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

#include <string>

// The encodings of the boxed geometry structures.
inline constexpr const char* kQRXRectEncoding = "{_NSRect={_NSPoint=ff}{_NSSize=ff}}";
inline constexpr const char* kQRXSizeEncoding = "{_NSSize=ff}";
inline constexpr const char* kQRXRangeEncoding = "{_NSRange=II}";
inline constexpr const char* kQRXPointEncoding = "{_NSPoint=ff}";
inline constexpr const char* kQRXPointerEncoding = "^v";

class NSValue : public NSObject {
  OBJC_CLASS(NSValue, NSObject)
  // Copies the value, whose size follows from its type encoding (the four
  // geometry encodings name this platform's NSRect, NSSize, NSRange and
  // NSPoint). Null for a null value or type, or an encoding whose size cannot
  // be worked out.
  NSValue* initWithBytes(const void* value, const char* type);
  static NSValue* valueWithBytes(const void* value, const char* type);  // autoreleased
  static NSValue* valueWithPointer(const void* pointer);                // "^v"
  static NSValue* valueWithRect(NSRect rect);
  static NSValue* valueWithSize(NSSize size);
  static NSValue* valueWithPoint(NSPoint point);
  static NSValue* valueWithRange(NSRange range);

  virtual const char* objCType() const { return type_.c_str(); }
  // Copies the value into `buffer`, which holds the encoding's size.
  void getValue(void* buffer) const;
  // The same with the buffer's size; NSInvalidArgumentException when it is
  // not the value's size.
  void getValue(void* buffer, NSUInteger size) const;
  NSUInteger valueSize() const { return bytes_.size(); }

  // The boxed structure; a zero one when the value holds another type.
  NSRect rectValue() const;
  NSSize sizeValue() const;
  NSPoint pointValue() const;
  NSRange rangeValue() const;
  void* pointerValue() const;

  bool isEqualToValue(const NSValue* other) const;

  NSString* description() const override;
  bool isEqual(const NSObject* other) const override;
  NSUInteger hash() const override;
  NSObject* copyWithZone(void* zone) const override;  // immutable: the same object

 protected:
  NSValue() = default;
  void setContents(const char* type, const void* bytes, std::size_t size);

  std::string type_;
  std::string bytes_;  // the value's bytes (short values stay inline)
};

namespace platform {
// Size and alignment of the value an Objective-C type encoding describes
// ("i", "^v", "{name=ff}", "[4c]", ...); false for encodings it does not
// understand (bit fields, unions of unknown members, empty or truncated ones).
// "l" and "L" are the C long of this platform.
bool ObjCTypeSize(const char* type, std::size_t& size, std::size_t& alignment);
}  // namespace platform
