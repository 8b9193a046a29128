// The family's geometry classes keep the value itself where instance data
// begins (byte offset 24), and every plugin of the family reads and writes it
// there: NSSizeQRX its width and height as floats at 24 and 28, NSRectQRX x,
// y, width and height at 24 to 36, NSPointQRX x and y at 24 and 28, and
// NSRangeQRX location and length as 32-bit unsigned integers at 24 and 28.
#pragma once

#include <plugin/HostTypes.h>

#include <Foundation/NSGeometry.h>

#include <cstdint>
#include <optional>

// Host doubles narrowed where they enter the float geometry.
inline constexpr NSSize NarrowSize(double width, double height) {
  return NSMakeSize(static_cast<CGFloat>(width), static_cast<CGFloat>(height));
}
inline constexpr NSRect NarrowRect(double x, double y, double width, double height) {
  return NSMakeRect(static_cast<CGFloat>(x), static_cast<CGFloat>(y), static_cast<CGFloat>(width),
                    static_cast<CGFloat>(height));
}

// A host double (or a size narrowed from one) as a whole count of pixels,
// truncated: empty for NaN, infinities, negatives and anything past the
// 32-bit range, where converting first would be undefined.
inline constexpr std::optional<std::int32_t> PixelCount(double value) {
  if (!(value >= 0.0 && value < 2147483648.0)) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// A range as the host class keeps it, whatever NSUInteger's width.
struct HostRange {
  std::uint32_t location;
  std::uint32_t length;
};

// The value an object of the class holds; zero for nil.
NSSize SizeOfObject(REALobject size);
NSRect RectOfObject(REALobject rect);
NSPoint PointOfObject(REALobject point);
HostRange RangeOfObject(REALobject range);

// Writes the value into an object of the class.
void SetObjectSize(REALobject object, NSSize size);
void SetObjectRect(REALobject object, NSRect rect);
void SetObjectPoint(REALobject object, NSPoint point);
void SetObjectRange(REALobject object, HostRange range);

// A new object of the class holding the value, one reference for the
// caller; nil when the host does not know the class.
REALobject NewSizeObject(NSSize size);
REALobject NewRectObject(NSRect rect);
REALobject NewPointObject(NSPoint point);
REALobject NewRangeObject(HostRange range);
