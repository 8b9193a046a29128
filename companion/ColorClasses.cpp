// NSColorQRX and NSColorSpaceQRX: wrappers holding one retained AppKit
// colour or colour space at byte offset 24. The family's plugins wrap such
// objects through the shared registry, so a wrapper that goes removes its
// own entry there.
#include "Classes.h"
#include "Members.h"

#include <plugin/ClassTables.h>
#include <plugin/HostRef.h>
#include <plugin/Registration.h>
#include <plugin/Strings.h>
#include <plugin/Wrappers.h>

#include <AppKit/NSColor.h>
#include <AppKit/NSColorSpace.h>
#include <AppKit/NSGraphics.h>

#include <cstdint>
#include <utility>

namespace qrxcompanion {
namespace {

// Empties a wrapper: its registry entry goes when it names this wrapper, and
// the native object is released.
void ReleaseWrapped(REALobject self, NSObject*& slot) {
  if (NSObject* object = std::exchange(slot, nullptr)) {
    if (RegisteredWrapper(object) == self) UnregisterWrapper(object);
    object->release();
  }
}

// NSColorSpaceQRX.

void SpaceDestructor(REALobject self);
REALstring SpaceLocalizedName(REALobject self, PropertyParam);
RBInteger SpaceModel(REALobject self, PropertyParam);
RBInteger SpaceComponents(REALobject self, PropertyParam);
REALobject SpaceCGColorSpace(REALobject self, PropertyParam);

REALproperty gSpaceProperties[] = {
    QRX_READONLY_HANDLE,
    QRX_READONLY("localizedName", "String", SpaceLocalizedName),
    QRX_READONLY("colorSpaceModel", "Integer", SpaceModel),
    QRX_READONLY("numberOfColorComponents", "Integer", SpaceComponents),
    QRX_READONLY("CGColorSpace", "CGColorSpaceQRX", SpaceCGColorSpace),
};

// The shared spaces AppKit offers, by the name of their class method.
template <NSColorSpace* (*Shared)()>
REALobject SharedSpace() {
  return Shielded(kGuardPool, [] { return NewNSColorSpaceQRX(Shared()); });
}

MethodRecord gSpaceSharedMethods[] = {
    QRX_METHOD(SharedSpace<&NSColorSpace::genericRGBColorSpace>, "GenericRGB as NSColorSpaceQRX"),
    QRX_METHOD(SharedSpace<&NSColorSpace::deviceRGBColorSpace>, "DeviceRGB as NSColorSpaceQRX"),
    QRX_METHOD(SharedSpace<&NSColorSpace::genericGrayColorSpace>, "GenericGray as NSColorSpaceQRX"),
    QRX_METHOD(SharedSpace<&NSColorSpace::deviceGrayColorSpace>, "DeviceGray as NSColorSpaceQRX"),
    QRX_METHOD(SharedSpace<&NSColorSpace::sRGBColorSpace>, "SRGB as NSColorSpaceQRX"),
};

constinit REALclassDefinition gSpaceClass = ClassRecord({
    .name = "NSColorSpaceQRX",
    .dataSize = sizeof(NSColorSpace*),
    .destructor = &SpaceDestructor,
    .properties = gSpaceProperties,
    .sharedMethods = gSpaceSharedMethods,
});

NSColorSpace* SpaceOf(REALobject self) {
  return static_cast<NSColorSpace*>(WrappedObject(self, gSpaceClass));
}

void SpaceDestructor(REALobject self) {
  Shielded(0, [&] { ReleaseWrapped(self, WrappedObject(self, gSpaceClass)); });
}

REALstring SpaceLocalizedName(REALobject self, PropertyParam) {
  return Shielded(0,
                  [&] { return CFString2RBString(objc_send(SpaceOf(self), &NSColorSpace::localizedName)); });
}

RBInteger SpaceModel(REALobject self, PropertyParam) {
  return Shielded(0, [&]() -> RBInteger {
    NSColorSpace* space = SpaceOf(self);
    return space ? space->colorSpaceModel() : NSUnknownColorSpaceModel;
  });
}

RBInteger SpaceComponents(REALobject self, PropertyParam) {
  return Shielded(0, [&] { return objc_send(SpaceOf(self), &NSColorSpace::numberOfColorComponents); });
}

REALobject SpaceCGColorSpace(REALobject self, PropertyParam) {
  return Shielded(0, [&] {
    return NewCFWrapper("CGColorSpaceQRX", objc_send(SpaceOf(self), &NSColorSpace::CGColorSpace));
  });
}

// NSColorQRX.

void ColorDestructor(REALobject self);
void ColorConstructor(REALobject self, double red, double green, double blue, double alpha);
double ColorComponent(REALobject self, PropertyParam component);
REALobject ColorSpaceOfColor(REALobject self, PropertyParam);

// A colour property's param: the component's index in getRed's order.
constexpr PropertyParam kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 3;

REALproperty gColorProperties[] = {
    QRX_READONLY_HANDLE,
    QRX_READONLY_PARAM("Red", "Double", ColorComponent, kRed),
    QRX_READONLY_PARAM("Green", "Double", ColorComponent, kGreen),
    QRX_READONLY_PARAM("Blue", "Double", ColorComponent, kBlue),
    QRX_READONLY_PARAM("Alpha", "Double", ColorComponent, kAlpha),
    QRX_READONLY("colorSpace", "NSColorSpaceQRX", ColorSpaceOfColor),
};

MethodRecord gColorMethods[] = {
    QRX_METHOD(ColorConstructor,
               "Constructor(red as double, green as double, blue as double, alpha as double = 1.0)"),
};

constinit REALclassDefinition gColorClass = ClassRecord({
    .name = "NSColorQRX",
    .dataSize = sizeof(NSColor*),
    .destructor = &ColorDestructor,
    .properties = gColorProperties,
    .methods = gColorMethods,
});

NSColor* ColorOf(REALobject self) {
  return static_cast<NSColor*>(WrappedObject(self, gColorClass));
}

void ColorDestructor(REALobject self) {
  Shielded(0, [&] { ReleaseWrapped(self, WrappedObject(self, gColorClass)); });
}

// A colour in the device RGB space; components are narrowed to floats and
// clamped to 0...1. Calling it again replaces the colour.
void ColorConstructor(REALobject self, double red, double green, double blue, double alpha) {
  Shielded(kGuardPool, [&] {
    NSObject*& slot = WrappedObject(self, gColorClass);
    ReleaseWrapped(self, slot);
    NSColor* color = NSColor::colorWithDeviceRed(static_cast<CGFloat>(red), static_cast<CGFloat>(green),
                                                 static_cast<CGFloat>(blue), static_cast<CGFloat>(alpha));
    slot = objc_retain(color);
    if (color && !RegisteredWrapper(color)) RegisterWrapper(color, self);
  });
}

// The component of the colour as RGB, so that a grey colour answers too
// (AppKit itself raises for the RGB components of a grey colour).
double ColorComponent(REALobject self, PropertyParam component) {
  return Shielded(kGuardPool, [&]() -> double {
    NSColor* color = ColorOf(self);
    NSColor* rgb = objc_send(color, &NSColor::colorUsingColorSpaceName, NSDeviceRGBColorSpace);
    CGFloat values[4] = {0, 0, 0, 0};
    objc_send(rgb, &NSColor::getRed, &values[kRed], &values[kGreen], &values[kBlue], &values[kAlpha]);
    if (!rgb) values[kAlpha] = objc_send(color, &NSColor::alphaComponent);
    return component >= kRed && component <= kAlpha ? values[component] : 0.0f;
  });
}

REALobject ColorSpaceOfColor(REALobject self, PropertyParam) {
  return Shielded(kGuardPool,
                  [&] { return NewNSColorSpaceQRX(objc_send(ColorOf(self), &NSColor::colorSpace)); });
}

}  // namespace

void RegisterColorClasses() {
  MyREALRegisterClass(&gSpaceClass);
  MyREALRegisterClass(&gColorClass);
}

}  // namespace qrxcompanion
