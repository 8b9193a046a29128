// Wrapper objects and the instance registry.
#include <plugin/Wrappers.h>

#include <plugin/Glue.h>
#include <plugin/Guard.h>
#include <plugin/HostRef.h>

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDictionary.h>

#include <cstring>

namespace {

// Every native class of the platform derives from NSObject alone, so a
// typed pointer and its NSObject* share the address; the factories take typed
// pointers without needing every framework's header.
template <class T>
NSObject* AsObject(T* p) {
  return reinterpret_cast<NSObject*>(p);
}

// Counts the suffix and the terminating zero: with the suffix's 4 bytes, a native name may have at
// most 196 characters.
constexpr std::size_t kHostClassNameCapacity = 200;
constexpr char kHostClassSuffix[] = "QRX";

}  // namespace

NSObject*& WrappedObject(REALobject obj) {
  return *reinterpret_cast<NSObject**>(InstanceData(obj));
}

// For a class whose record is at hand: the offset is 0 until the host fills it in, so the class
// must be registered first.
NSObject*& WrappedObject(REALobject obj, const REALclassDefinition& definition) {
  return *reinterpret_cast<NSObject**>(reinterpret_cast<char*>(obj) + definition.dataOffset);
}

// The wrapper comes back without a new reference; a caller that hands it on must lock it, as
// WrapRegistered does.
REALobject RegisteredWrapper(const NSObject* object) {
  if (!instances || !object) return nullptr;
  return static_cast<REALobject>(const_cast<void*>(CFDictionaryGetValue(instances, object)));
}

void RegisterWrapper(const NSObject* object, REALobject wrapper) {
  if (instances && object) CFDictionarySetValue(instances, object, wrapper);
}

void UnregisterWrapper(const NSObject* object) {
  if (instances && object) CFDictionaryRemoveValue(instances, object);
}

// The entry goes before the release, which may free the object: a later object at the same address
// would otherwise be given this wrapper.
void DropWrappedObject(NSObject*& slot) {
  if (NSObject* object = slot) {
    UnregisterWrapper(object);
    object->release();
  }
  slot = nullptr;
}

// The object is stored without a retain, and DropWrappedObject releases it later, so the caller
// must hand over a reference of its own.
void ReplaceWrappedObject(NSObject*& slot, NSObject* object, REALobject wrapper) {
  DropWrappedObject(slot);
  slot = object;
  if (wrapper) RegisterWrapper(object, wrapper);
}

// Either way the caller gets one reference: a known wrapper is locked, a new one is handed over by
// release(). Wrapping the same object twice thus yields the same wrapper while its entry lasts.
REALobject WrapRegistered(NSObject* object, const char* hostClass) {
  if (!object) return nullptr;
  if (REALobject wrapper = RegisteredWrapper(object)) {
    REALLockObject(wrapper);
    return wrapper;
  }
  HostObjectRef wrapper = HostObjectRef::adopt(REALnewInstance(hostClass));
  if (!wrapper) return nullptr;
  WrappedObject(wrapper.get()) = object->retain();
  RegisterWrapper(object, wrapper.get());
  return wrapper.release();
}

bool HasCFWrapperLayout(REALobject wrapper) {
  return InstanceWord(wrapper, kCFMarkerWord) == kCFWrapperMarker;
}

// The object must not be null, since CFRetain does not accept it.
void HoldInCFWrapper(REALobject wrapper, const void* object) {
  InstanceWord(wrapper, kCFMarkerWord) = kCFWrapperMarker;
  InstanceWord(wrapper, kCFObjectWord) = reinterpret_cast<REALword>(CFRetain(object));
}

// A nil value raises the cast exception; nilMessage is for a CGImageQRX that holds no image.
// Raising does not leave the function, so callers must check for null. The image is not retained
// for them.
CGImageRef CGImageArgument(REALobject value, const char* nilMessage) {
  REALclassRef cgImageClass = value ? REALGetClassRef("CGImageQRX") : nullptr;
  if (!cgImageClass || !REALObjectIsA(value, cgImageClass)) {
    RaiseException("IllegalCastException", "CGImage must be a CGImageQRX!");
    return nullptr;
  }
  auto image = reinterpret_cast<CGImageRef>(WrappedObject(value));
  if (!image) RaiseException("NilObjectException", nilMessage);
  return image;
}

REALobject NewNSImageQRX(NSImage* image) {
  return WrapRegistered(AsObject(image), "NSImageQRX");
}
REALobject NewNSColorSpaceQRX(NSColorSpace* space) {
  return WrapRegistered(AsObject(space), "NSColorSpaceQRX");
}
REALobject NewNSPDFImageRepQRX(NSPDFImageRep* rep) {
  return WrapRegistered(AsObject(rep), "NSPDFImageRepQRX");
}
REALobject NewNSBitmapImageRepQRX(NSBitmapImageRep* rep) {
  return WrapRegistered(AsObject(rep), "NSBitmapImageRepQRX");
}
REALobject NewNSColorQRX(NSColor* color) {
  return WrapRegistered(AsObject(color), "NSColorQRX");
}

// Tries the object's own class first, then its ancestors, until the host knows a name: an
// NSBitmapImageRep asks for NSBitmapImageRepQRX, then NSImageRepQRX. The wrapper is not
// registered, so each successful call makes a new one.
REALobject NewNSObjectQRX(NSObject* object, Class required) {
  if (!object || !required) return nullptr;
  for (Class cls = object->getClass(); cls; cls = cls->superclass()) {
    const char* name = cls->name();
    if (!name || std::strlen(name) + sizeof kHostClassSuffix > kHostClassNameCapacity) continue;
    char hostClass[kHostClassNameCapacity];
    std::strcpy(hostClass, name);
    std::strcat(hostClass, kHostClassSuffix);
    HostObjectRef wrapper = HostObjectRef::adopt(REALnewInstance(hostClass));
    if (!wrapper) continue;
    if (object->isKindOfClass(required)) {
      WrappedObject(wrapper.get()) = object->retain();
      return wrapper.release();
    }
  }
  return nullptr;
}
