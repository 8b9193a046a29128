// NSImageRepQRX: the host class around any NSImageRep, the base of the four
// representation classes. Its hooks, the geometry accessors and
// canInitWithData.
//
// Accessors run under the light guard; an object that holds no
// representation answers 0, false or nil and ignores what it is set to.
#include "RepClasses.h"
#include "RepSupport.h"

#include <convert/HostValues.h>
#include <plugin/Accessors.h>
#include <plugin/ClassTables.h>
#include <plugin/Guard.h>
#include <plugin/Strings.h>

#include <AppKit/NSImageRep.h>

namespace nsimageqrx::imagerep {
namespace {

NSImageRep* Rep(REALobject self) {
  return RepOf<NSImageRep>(self);
}
// The accessors of the size find the pointer through the class's own data
// offset; the host places it at the same word.
NSImageRep* RepAtDataOffset(REALobject self) {
  return self ? objc_cast<NSImageRep>(WrappedObject(self, NSImageRepClass)) : nullptr;
}

using Flags = FlagAccessors<&Rep>;
using Integers = IntegerAccessors<&Rep>;

REALstring colorSpaceName(REALobject self, RBInteger) {
  return GuardedLight([&] { return CFString2RBString(objc_send(Rep(self), &NSImageRep::colorSpaceName)); });
}
void setColorSpaceName(REALobject self, RBInteger, REALstring value) {
  GuardedLight([&] { objc_send(Rep(self), &NSImageRep::setColorSpaceName, AutoreleasedNSString(value)); });
}

double height(REALobject self, RBInteger) {
  return GuardedLight([&]() -> double { return objc_send(RepAtDataOffset(self), &NSImageRep::size).height; });
}
double width(REALobject self, RBInteger) {
  return GuardedLight([&]() -> double { return objc_send(RepAtDataOffset(self), &NSImageRep::size).width; });
}
REALobject size(REALobject self, RBInteger) {
  return GuardedLight([&] { return NewSizeObject(objc_send(RepAtDataOffset(self), &NSImageRep::size)); });
}
void setSize(REALobject self, RBInteger, REALobject value) {
  GuardedLight([&] { objc_send(RepAtDataOffset(self), &NSImageRep::setSize, SizeOfObject(value)); });
}

void setSizeXY(REALobject self, double width, double height) {
  GuardedLight([&] { objc_send(RepAtDataOffset(self), &NSImageRep::setSize, NarrowSize(width, height)); });
}

// The host calls it after the hooks; the object stays empty until a
// subclass's constructor or a factory fills it.
void Constructor(REALobject) {}

RBBoolean canInitWithData(REALmemoryBlock data) {
  return Guarded(kGuardPool,
                 [&]() -> RBBoolean { return NSImageRep::canInitWithData(NewNSData(data)) ? 1 : 0; });
}

REALproperty gProperties[] = {
    QRX_HANDLE,
    QRX_PROPERTY("bitsPerSample", "Integer", Integers::Get<&NSImageRep::bitsPerSample>,
                 Integers::Set<&NSImageRep::setBitsPerSample>),
    QRX_PROPERTY("pixelsWide", "Integer", Integers::Get<&NSImageRep::pixelsWide>,
                 Integers::Set<&NSImageRep::setPixelsWide>),
    QRX_PROPERTY("pixelsHigh", "Integer", Integers::Get<&NSImageRep::pixelsHigh>,
                 Integers::Set<&NSImageRep::setPixelsHigh>),
    QRX_PROPERTY("colorSpaceName", "String", colorSpaceName, setColorSpaceName),
    QRX_PROPERTY("hasAlpha", "Boolean", Flags::Get<&NSImageRep::hasAlpha>, Flags::Set<&NSImageRep::setAlpha>),
    QRX_PROPERTY("isOpaque", "Boolean", Flags::Get<&NSImageRep::isOpaque>,
                 Flags::Set<&NSImageRep::setOpaque>),
    QRX_READONLY("height", "Double", height),
    QRX_READONLY("width", "Double", width),
    QRX_PROPERTY("size", "NSSizeQRX", size, setSize),
};

// The empty constructor carries 0x80 beside the usual 4.
constexpr REALword kEmptyConstructorFlags = 0x84;

MethodRecord gMethods[] = {
    QRX_METHOD(setSizeXY, "setSize(width as double, height as double)"),
    QRX_METHOD_FLAGS(Constructor, "Constructor", kEmptyConstructorFlags),
};

ConstantRecord gConstants[] = {
    QRX_CONSTANT("NSImageRepMatchesDevice = 0"),
};

MethodRecord gSharedMethods[] = {
    QRX_METHOD(canInitWithData, "canInitWithData(data as memoryblock) as Boolean"),
};

}  // namespace

constinit REALclassDefinition NSImageRepClass = ClassRecord({
    .name = "NSImageRepQRX",
    .dataSize = sizeof(NSImageRep*),  // one native pointer; rounded up at registration
    .constructor = &NSImageRepConstructor,
    .destructor = &NSImageRepDestructor,
    .properties = gProperties,
    .methods = gMethods,
    .constants = gConstants,
    .sharedMethods = gSharedMethods,
});

void NSImageRepConstructor(REALobject) {
  GuardedCocoaInit();
}

void NSImageRepDestructor(REALobject self) {
  Guarded(kGuardInit, [&] { DropWrappedObject(WrappedObject(self, NSImageRepClass)); });
}

}  // namespace nsimageqrx::imagerep
