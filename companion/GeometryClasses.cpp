// NSSizeQRX, NSRectQRX, NSPointQRX and NSRangeQRX: host values whose
// instance data is the Foundation structure itself, where the family's
// plugins read and write it directly. Sizes, points and rectangles hold
// 32-bit floats; a range holds two 32-bit unsigned integers.
#include "Classes.h"
#include "Members.h"

#include <plugin/ClassTables.h>
#include <plugin/Geometry.h>
#include <plugin/Registration.h>

#include <cstddef>
#include <cstdint>

namespace qrxcompanion {
namespace {

using RangeFields = HostRange;

// One getter and setter per field type; the property's param is the
// field's offset.
float GetSingle(REALobject self, PropertyParam offset) {
  // The offset comes from the property tables below and reaches memcpy unchecked, so a table entry
  // must name a four-byte float that lies inside the class's dataSize.
  return LoadField<float>(self, static_cast<std::size_t>(offset));
}
// The value is stored as it comes, with no range check, so a negative width stays negative.
void SetSingle(REALobject self, PropertyParam offset, float value) {
  StoreField(self, static_cast<std::size_t>(offset), value);
}
// Range fields need accessors of their own because the bytes are copied, not converted: read
// through GetSingle, a length of 1 would come out as a tiny fraction next to zero.
std::uint32_t GetUInt32(REALobject self, PropertyParam offset) {
  return LoadField<std::uint32_t>(self, static_cast<std::size_t>(offset));
}
void SetUInt32(REALobject self, PropertyParam offset, std::uint32_t value) {
  StoreField(self, static_cast<std::size_t>(offset), value);
}

// New objects start zero-filled: an empty size, rectangle, point or range.
void EmptyConstructor(REALobject) {}

// The float parameters match "single" in the signature string of gSizeMethods. The string declares
// the arguments to the host, so the two must change together; the same holds for the constructors
// below.
void SizeConstructor(REALobject self, float width, float height) {
  SetObjectSize(self, NSMakeSize(width, height));
}
void RectConstructor(REALobject self, float x, float y, float width, float height) {
  SetObjectRect(self, NSMakeRect(x, y, width, height));
}
void PointConstructor(REALobject self, float x, float y) {
  SetObjectPoint(self, NSMakePoint(x, y));
}
// Braces fill HostRange by position. No end is computed here, so a pair whose sum does not fit 32
// bits is passed on as given.
void RangeConstructor(REALobject self, std::uint32_t location, std::uint32_t length) {
  SetObjectRange(self, HostRange{location, length});
}

// With 32-bit floats Width sits at offset 0 and Height at 4, so GetSingle for Height reads bytes 4
// to 7 of the instance data.
REALproperty gSizeProperties[] = {
    QRX_PROPERTY_PARAM("Width", "Single", GetSingle, SetSingle, offsetof(NSSize, width)),
    QRX_PROPERTY_PARAM("Height", "Single", GetSingle, SetSingle, offsetof(NSSize, height)),
};
MethodRecord gSizeMethods[] = {
    QRX_METHOD(EmptyConstructor, "Constructor"),
    QRX_METHOD(SizeConstructor, "Constructor(width as single, height as single)"),
};

// The offsets reach through the nested point and size: X is 0, Y 4, Width 8 and Height 12. Only
// this param tells the four properties apart, as they share one getter and one setter.
REALproperty gRectProperties[] = {
    QRX_PROPERTY_PARAM("X", "Single", GetSingle, SetSingle, offsetof(NSRect, origin.x)),
    QRX_PROPERTY_PARAM("Y", "Single", GetSingle, SetSingle, offsetof(NSRect, origin.y)),
    QRX_PROPERTY_PARAM("Width", "Single", GetSingle, SetSingle, offsetof(NSRect, size.width)),
    QRX_PROPERTY_PARAM("Height", "Single", GetSingle, SetSingle, offsetof(NSRect, size.height)),
};
MethodRecord gRectMethods[] = {
    QRX_METHOD(EmptyConstructor, "Constructor"),
    QRX_METHOD(RectConstructor, "Constructor(x as single, y as single, width as single, height as single)"),
};

REALproperty gPointProperties[] = {
    QRX_PROPERTY_PARAM("X", "Single", GetSingle, SetSingle, offsetof(NSPoint, x)),
    QRX_PROPERTY_PARAM("Y", "Single", GetSingle, SetSingle, offsetof(NSPoint, y)),
};
MethodRecord gPointMethods[] = {
    QRX_METHOD(EmptyConstructor, "Constructor"),
    QRX_METHOD(PointConstructor, "Constructor(x as single, y as single)"),
};

// The offsets are taken from the structure that RangeConstructor fills and that sets the class's
// dataSize, so a changed layout carries through to the properties.
REALproperty gRangeProperties[] = {
    QRX_PROPERTY_PARAM("Location", "UInt32", GetUInt32, SetUInt32, offsetof(RangeFields, location)),
    QRX_PROPERTY_PARAM("Length", "UInt32", GetUInt32, SetUInt32, offsetof(RangeFields, length)),
};
MethodRecord gRangeMethods[] = {
    QRX_METHOD(EmptyConstructor, "Constructor"),
    QRX_METHOD(RangeConstructor, "Constructor(location as UInt32, length as UInt32)"),
};

// Value classes: no superclass, no hooks, the structure at byte offset 24.
constinit REALclassDefinition gGeometryClasses[] = {
    ClassRecord({.name = "NSSizeQRX",
                 .dataSize = sizeof(NSSize),
                 .properties = gSizeProperties,
                 .methods = gSizeMethods}),
    ClassRecord({.name = "NSRectQRX",
                 .dataSize = sizeof(NSRect),
                 .properties = gRectProperties,
                 .methods = gRectMethods}),
    ClassRecord({.name = "NSPointQRX",
                 .dataSize = sizeof(NSPoint),
                 .properties = gPointProperties,
                 .methods = gPointMethods}),
    ClassRecord({.name = "NSRangeQRX",
                 .dataSize = sizeof(RangeFields),
                 .properties = gRangeProperties,
                 .methods = gRangeMethods}),
};

}  // namespace

void RegisterGeometryClasses() {
  // The loop variable must stay a reference: its address goes to the host, and a copy would be
  // gone after each pass, while the table lasts as long as the plugin.
  for (REALclassDefinition& definition : gGeometryClasses)
    MyREALRegisterClass(&definition);
}

}  // namespace qrxcompanion
