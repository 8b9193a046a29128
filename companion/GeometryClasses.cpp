// NSSizeQRX, NSRectQRX, NSPointQRX and NSRangeQRX: host values whose
// instance data is the Foundation structure itself, where the family's
// plugins read and write it directly. Sizes, points and rectangles hold
// 32-bit floats; a range holds two 32-bit unsigned integers.
#include "Classes.h"
#include "Members.h"

#include <plugin/Geometry.h>
#include <plugin/Registration.h>

#include <cstddef>
#include <cstdint>

namespace companion {
namespace {

using RangeFields = HostRange;

// One getter and setter per field type; the property's param is the
// field's offset.
float GetSingle(REALobject self, PropertyParam offset) {
  return LoadField<float>(self, static_cast<std::size_t>(offset));
}
void SetSingle(REALobject self, PropertyParam offset, float value) {
  StoreField(self, static_cast<std::size_t>(offset), value);
}
std::uint32_t GetUInt32(REALobject self, PropertyParam offset) {
  return LoadField<std::uint32_t>(self, static_cast<std::size_t>(offset));
}
void SetUInt32(REALobject self, PropertyParam offset, std::uint32_t value) {
  StoreField(self, static_cast<std::size_t>(offset), value);
}

REALproperty Single(const char* name, std::size_t offset) {
  return Property(name, "Single", Proc(&GetSingle), Proc(&SetSingle), offset);
}
REALproperty UInt32(const char* name, std::size_t offset) {
  return Property(name, "UInt32", Proc(&GetUInt32), Proc(&SetUInt32), offset);
}

// New objects start zero-filled: an empty size, rectangle, point or range.
void EmptyConstructor(REALobject) {}

void SizeConstructor(REALobject self, float width, float height) {
  SetObjectSize(self, NSMakeSize(width, height));
}
void RectConstructor(REALobject self, float x, float y, float width, float height) {
  SetObjectRect(self, NSMakeRect(x, y, width, height));
}
void PointConstructor(REALobject self, float x, float y) {
  SetObjectPoint(self, NSMakePoint(x, y));
}
void RangeConstructor(REALobject self, std::uint32_t location, std::uint32_t length) {
  SetObjectRange(self, HostRange{location, length});
}

REALproperty gSizeProperties[] = {
    Single("Width", offsetof(NSSize, width)),
    Single("Height", offsetof(NSSize, height)),
};
MethodRecord gSizeMethods[] = {
    Method(Proc(&EmptyConstructor), "Constructor"),
    Method(Proc(&SizeConstructor), "Constructor(width as single, height as single)"),
};

REALproperty gRectProperties[] = {
    Single("X", offsetof(NSRect, origin.x)),
    Single("Y", offsetof(NSRect, origin.y)),
    Single("Width", offsetof(NSRect, size.width)),
    Single("Height", offsetof(NSRect, size.height)),
};
MethodRecord gRectMethods[] = {
    Method(Proc(&EmptyConstructor), "Constructor"),
    Method(Proc(&RectConstructor),
           "Constructor(x as single, y as single, width as single, height as single)"),
};

REALproperty gPointProperties[] = {
    Single("X", offsetof(NSPoint, x)),
    Single("Y", offsetof(NSPoint, y)),
};
MethodRecord gPointMethods[] = {
    Method(Proc(&EmptyConstructor), "Constructor"),
    Method(Proc(&PointConstructor), "Constructor(x as single, y as single)"),
};

REALproperty gRangeProperties[] = {
    UInt32("Location", offsetof(RangeFields, location)),
    UInt32("Length", offsetof(RangeFields, length)),
};
MethodRecord gRangeMethods[] = {
    Method(Proc(&EmptyConstructor), "Constructor"),
    Method(Proc(&RangeConstructor), "Constructor(location as UInt32, length as UInt32)"),
};

// A value class: no superclass, no hooks, the structure at byte offset 24.
template <std::size_t P, std::size_t M>
constexpr REALclassDefinition ValueClass(const char* name, REALword dataSize, REALproperty (&properties)[P],
                                         MethodRecord (&methods)[M]) {
  return REALclassDefinition{
      .version = 13,
      .name = name,
      .dataSize = dataSize,
      .properties = properties,
      .propertyCount = P,
      .methods = methods,
      .methodCount = M,
      .classFlags = kREALMemberFlags,
  };
}

REALclassDefinition gGeometryClasses[] = {
    ValueClass("NSSizeQRX", sizeof(NSSize), gSizeProperties, gSizeMethods),
    ValueClass("NSRectQRX", sizeof(NSRect), gRectProperties, gRectMethods),
    ValueClass("NSPointQRX", sizeof(NSPoint), gPointProperties, gPointMethods),
    ValueClass("NSRangeQRX", sizeof(RangeFields), gRangeProperties, gRangeMethods),
};

}  // namespace

void RegisterGeometryClasses() {
  for (REALclassDefinition& definition : gGeometryClasses)
    MyREALRegisterClass(&definition);
}

}  // namespace companion
