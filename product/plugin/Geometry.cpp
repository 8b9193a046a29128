// The geometry values of the family's host classes.
#include <plugin/Geometry.h>

#include <plugin/Glue.h>

#include <cstring>

namespace {

// The host classes rely on these layouts: floats, no padding.
static_assert(sizeof(NSSize) == 2 * sizeof(float));
// Where CGFloat is a double this stops the build: NSPoint would take 16 bytes instead of 8, and
// Load and Store copy by sizeof.
static_assert(sizeof(NSPoint) == 2 * sizeof(float));
static_assert(sizeof(NSRect) == 4 * sizeof(float));
static_assert(sizeof(HostRange) == 2 * sizeof(std::uint32_t));

// memcpy keeps the access well defined whatever the host's alignment.
template <class T>
T Load(REALobject object) {
  // Zeroed first, so a null object reads as zeros, for example a size of 0 by 0.
  T value{};
  if (object) std::memcpy(&value, InstanceData(object), sizeof value);
  return value;
}

template <class T>
void Store(REALobject object, const T& value) {
  // Needs an object, since null is tested in Load and NewHolding but not here.
  std::memcpy(InstanceData(object), &value, sizeof value);
}

// Nothing checks that the class named keeps its data in T's layout; the callers below must pair
// them rightly. Null when the host makes no instance.
template <class T>
REALobject NewHolding(const char* hostClass, const T& value) {
  REALobject object = REALnewInstance(hostClass);
  if (object) Store(object, value);
  return object;
}

}  // namespace

NSSize SizeOfObject(REALobject size) {
  return Load<NSSize>(size);
}
NSRect RectOfObject(REALobject rect) {
  return Load<NSRect>(rect);
}
NSPoint PointOfObject(REALobject point) {
  return Load<NSPoint>(point);
}
HostRange RangeOfObject(REALobject range) {
  return Load<HostRange>(range);
}

// The setters overwrite the object's data in place, so everyone who holds the same object sees the
// new value.
void SetObjectSize(REALobject object, NSSize size) {
  Store(object, size);
}
void SetObjectRect(REALobject object, NSRect rect) {
  Store(object, rect);
}
void SetObjectPoint(REALobject object, NSPoint point) {
  Store(object, point);
}
void SetObjectRange(REALobject object, HostRange range) {
  Store(object, range);
}

// Each New function makes a separate object holding a copy of the value, and the caller must be
// ready for null.
REALobject NewSizeObject(NSSize size) {
  return NewHolding("NSSizeQRX", size);
}
REALobject NewRectObject(NSRect rect) {
  return NewHolding("NSRectQRX", rect);
}
REALobject NewPointObject(NSPoint point) {
  return NewHolding("NSPointQRX", point);
}
REALobject NewRangeObject(HostRange range) {
  return NewHolding("NSRangeQRX", range);
}
