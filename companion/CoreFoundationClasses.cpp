// Host classes around Core Foundation objects: CFObjectQRX and one subclass
// per Core Foundation and Core Text type, and the Core Graphics wrappers
// CGImageQRX and CGColorSpaceQRX.
//
// They share one layout, which the family's plugins write directly when
// they wrap an object: word 0 holds the object with a reference of its own,
// word 2 the marker "RBCF" that tells such a wrapper apart. The constructor
// hook writes the marker; the destructor hook gives the object back.
#include "Classes.h"
#include "Members.h"

#include <plugin/ClassTables.h>
#include <plugin/HostRef.h>
#include <plugin/Registration.h>
#include <plugin/Strings.h>
#include <plugin/Wrappers.h>

#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGImage.h>
#include <Foundation/NSString.h>

#include <cstdint>
#include <span>
#include <utility>

namespace qrxcompanion {
namespace {

CFTypeRef ObjectOf(REALobject self) {
  return reinterpret_cast<CFTypeRef>(InstanceWord(self, kCFObjectWord));
}

void CFWrapperConstructor(REALobject self) {
  InstanceWord(self, kCFMarkerWord) = kCFWrapperMarker;
}

void CFWrapperDestructor(REALobject self) {
  Shielded(0, [&] {
    if (REALword object = std::exchange(InstanceWord(self, kCFObjectWord), 0))
      CFRelease(reinterpret_cast<CFTypeRef>(object));
  });
}

// A root class of this layout, with its hooks.
constexpr REALclassDefinition CFLayoutClass(const char* name, std::span<REALproperty> properties,
                                            std::span<MethodRecord> sharedMethods = {}) {
  return ClassRecord({
      .name = name,
      .dataSize = kCFWrapperDataSize,
      .constructor = &CFWrapperConstructor,
      .destructor = &CFWrapperDestructor,
      .properties = properties,
      .sharedMethods = sharedMethods,
  });
}

// A wrapper of `hostClass` for the object a Handle names, which must be of
// `nativeClass`; raises NilObjectException for 0 and IllegalCastException
// for an object of another class. The handle must point at a live object:
// like every Handle, it is taken on trust.
REALobject WrapHandle(RBInteger handle, Class nativeClass, const char* hostClass, const char* wrongClass) {
  return Shielded(0, [&]() -> REALobject {
    if (!handle) {
      RaiseException("NilObjectException", "Handle is zero");
      return nullptr;
    }
    CFTypeRef object = reinterpret_cast<CFTypeRef>(handle);
    if (!CFBridgingObject(object)->isKindOfClass(nativeClass)) {
      RaiseException("IllegalCastException", wrongClass);
      return nullptr;
    }
    return NewCFWrapper(hostClass, object);
  });
}

// A wrapper of `hostClass` that takes over the reference a creating call
// returned.
REALobject AdoptIntoWrapper(const char* hostClass, CFTypeRef created) {
  NSRef<NSObject> object = NSRef<NSObject>::adopt(created ? CFBridgingObject(created) : nullptr);
  return NewCFWrapper(hostClass, object.get());
}

// CFObjectQRX.

RBInteger ObjectTypeID(REALobject self, PropertyParam) {
  return Shielded(0, [&]() -> RBInteger {
    CFTypeRef object = ObjectOf(self);
    return object ? static_cast<RBInteger>(CFGetTypeID(object)) : 0;
  });
}

REALstring ObjectDescription(REALobject self, PropertyParam) {
  return Shielded(kGuardPool, [&]() -> REALstring {
    CFTypeRef object = ObjectOf(self);
    if (!object) return nullptr;
    NSRef<NSString> description = NSRef<NSString>::adopt(CFCopyDescription(object));
    return CFString2RBString(description.get());
  });
}

REALproperty gObjectProperties[] = {
    QRX_READONLY_HANDLE,
    QRX_READONLY("TypeID", "Integer", ObjectTypeID),
    QRX_READONLY("Description", "String", ObjectDescription),
};

constinit REALclassDefinition gObjectClass = CFLayoutClass("CFObjectQRX", gObjectProperties);

// One subclass per type that the conversions to host values tell apart. They
// add nothing: the data and the hooks are those of CFObjectQRX.
constexpr REALclassDefinition Subclass(const char* name) {
  return ClassRecord({.name = name, .superName = "CFObjectQRX"});
}

constinit REALclassDefinition gObjectSubclasses[] = {
    Subclass("CFURLQRX"),
    Subclass("CFDictionaryQRX"),
    Subclass("CFStringQRX"),
    Subclass("CFNumberQRX"),
    Subclass("CFArrayQRX"),
    Subclass("CFBooleanQRX"),
    Subclass("CFBinaryDataQRX"),
    Subclass("CFCharacterSetQRX"),
    Subclass("CFBundleQRX"),
    Subclass("CFSetQRX"),
    Subclass("CFBagQRX"),
    Subclass("CFUUIDQRX"),
    Subclass("CFTimeZoneQRX"),
    Subclass("CFDateQRX"),
    Subclass("CFAttributedStringQRX"),
    Subclass("CFErrorQRX"),
    Subclass("CTFontQRX"),
    Subclass("CTFontCollectionQRX"),
    Subclass("CTFrameQRX"),
    Subclass("CTFramesetterQRX"),
    Subclass("CTGlyphInfoQRX"),
    Subclass("CTLineQRX"),
    Subclass("CTParagraphStyleQRX"),
    Subclass("CTRunQRX"),
    Subclass("CTTypesetterQRX"),
    Subclass("CTRunDelegateQRX"),
};

// CGImageQRX.

CGImageRef ImageOf(REALobject self) {
  return static_cast<CGImageRef>(CFBridgingObject(ObjectOf(self)));
}

RBInteger ImageWidth(REALobject self, PropertyParam) {
  return Shielded(0, [&] { return static_cast<RBInteger>(CGImageGetWidth(ImageOf(self))); });
}

RBInteger ImageHeight(REALobject self, PropertyParam) {
  return Shielded(0, [&] { return static_cast<RBInteger>(CGImageGetHeight(ImageOf(self))); });
}

REALobject ImageFromHandle(RBInteger handle) {
  return WrapHandle(handle, CGImage::classObject(), "CGImageQRX", "Handle is not a CGImage");
}

REALproperty gImageProperties[] = {
    QRX_READONLY_HANDLE,
    QRX_READONLY("Width", "Integer", ImageWidth),
    QRX_READONLY("Height", "Integer", ImageHeight),
};

MethodRecord gImageSharedMethods[] = {
    QRX_METHOD(ImageFromHandle, "FromHandle(Handle as Integer) as CGImageQRX"),
};

constinit REALclassDefinition gImageClass =
    CFLayoutClass("CGImageQRX", gImageProperties, gImageSharedMethods);

// CGColorSpaceQRX.

CGColorSpaceRef SpaceOf(REALobject self) {
  return static_cast<CGColorSpaceRef>(CFBridgingObject(ObjectOf(self)));
}

RBInteger SpaceModel(REALobject self, PropertyParam) {
  // A wrapper without a space answers the unknown model, as Core Graphics does for null.
  return Shielded(0, [&] { return static_cast<RBInteger>(CGColorSpaceGetModel(SpaceOf(self))); });
}

RBInteger SpaceComponents(REALobject self, PropertyParam) {
  return Shielded(0,
                  [&] { return static_cast<RBInteger>(CGColorSpaceGetNumberOfComponents(SpaceOf(self))); });
}

REALstring SpaceName(REALobject self, PropertyParam) {
  return Shielded(0, [&] {
    NSRef<NSString> name = NSRef<NSString>::adopt(CGColorSpaceCopyName(SpaceOf(self)));
    return CFString2RBString(name.get());
  });
}

REALobject SpaceFromHandle(RBInteger handle) {
  return WrapHandle(handle, CGColorSpace::classObject(), "CGColorSpaceQRX", "Handle is not a CGColorSpace");
}

REALobject SpaceDeviceRGB() {
  return Shielded(0, [] { return AdoptIntoWrapper("CGColorSpaceQRX", CGColorSpaceCreateDeviceRGB()); });
}

REALobject SpaceDeviceGray() {
  return Shielded(0, [] { return AdoptIntoWrapper("CGColorSpaceQRX", CGColorSpaceCreateDeviceGray()); });
}

// Nil for a name Core Graphics does not know, as CGColorSpaceCreateWithName.
REALobject SpaceWithName(REALstring name) {
  return Shielded(0, [&]() -> REALobject {
    NSRef<NSString> text = NSRef<NSString>::adopt(RBString2CFString(name));
    if (!objc_send(text.get(), &NSString::length)) {
      RaiseException("NilObjectException", "String is empty");
      return nullptr;
    }
    return AdoptIntoWrapper("CGColorSpaceQRX", CGColorSpaceCreateWithName(text.get()));
  });
}

REALproperty gSpaceProperties[] = {
    QRX_READONLY_HANDLE,
    QRX_READONLY("Model", "Integer", SpaceModel),
    QRX_READONLY("NumberOfComponents", "Integer", SpaceComponents),
    QRX_READONLY("Name", "String", SpaceName),
};

MethodRecord gSpaceSharedMethods[] = {
    QRX_METHOD(SpaceFromHandle, "FromHandle(Handle as Integer) as CGColorSpaceQRX"),
    QRX_METHOD(SpaceDeviceRGB, "CreateDeviceRGB as CGColorSpaceQRX"),
    QRX_METHOD(SpaceDeviceGray, "CreateDeviceGray as CGColorSpaceQRX"),
    QRX_METHOD(SpaceWithName, "CreateWithName(name as String) as CGColorSpaceQRX"),
};

constinit REALclassDefinition gSpaceClass =
    CFLayoutClass("CGColorSpaceQRX", gSpaceProperties, gSpaceSharedMethods);

}  // namespace

REALobject NewCFWrapper(const char* hostClass, CFTypeRef object) {
  if (!object) return nullptr;
  HostObjectRef wrapper = HostObjectRef::adopt(REALnewInstance(hostClass));
  if (!wrapper) return nullptr;
  HoldInCFWrapper(wrapper.get(), object);
  return wrapper.release();
}

void RegisterCoreFoundationClasses() {
  MyREALRegisterClass(&gObjectClass);
  for (REALclassDefinition& subclass : gObjectSubclasses)
    MyREALRegisterClass(&subclass);
  MyREALRegisterClass(&gImageClass);
  MyREALRegisterClass(&gSpaceClass);
}

}  // namespace qrxcompanion
