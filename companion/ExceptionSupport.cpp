// Native exceptions for host code. The class methods that the family's
// plugins look for on NSException: the shared registry of wrappers, the
// one-time preparation, and the conversion of an NSException into a host
// exception; and the host class "NSExceptionQRX" that conversion makes.
#include "Classes.h"
#include "Members.h"

#include <plugin/ClassTables.h>
#include <plugin/HostRef.h>
#include <plugin/Registration.h>
#include <plugin/Strings.h>
#include <plugin/Wrappers.h>

#include <CoreFoundation/CFDictionary.h>
#include <Foundation/NSException.h>

#include <utility>

namespace qrxcompanion {
namespace {

constexpr const char kExceptionClassName[] = "NSExceptionQRX";
constexpr const char kFallbackExceptionClassName[] = "RuntimeException";

// Native object -> host wrapper, shared by every plugin of the family. Keys
// and values are raw pointers: an entry keeps neither side alive. Made once
// and kept for the life of the process.
CFMutableDictionaryRef gRegistry = nullptr;
// The host's class for converted exceptions, once the host has it.
REALclassRef gExceptionClass = nullptr;

void ExceptionDestructor(REALobject self);
REALstring ExceptionName(REALobject self, PropertyParam);

REALproperty gExceptionProperties[] = {
    QRX_READONLY("Name", "String", ExceptionName),
};

// Its instance data, after that of RuntimeException, holds the native
// exception, retained.
constinit REALclassDefinition gExceptionClassDefinition = ClassRecord({
    .name = kExceptionClassName,
    .superName = kFallbackExceptionClassName,
    .dataSize = sizeof(NSException*),
    .destructor = &ExceptionDestructor,
    .properties = gExceptionProperties,
});

NSObject*& ExceptionSlot(REALobject self) {
  return WrappedObject(self, gExceptionClassDefinition);
}

void ExceptionDestructor(REALobject self) {
  Shielded(0, [&] { objc_release(std::exchange(ExceptionSlot(self), nullptr)); });
}

REALstring ExceptionName(REALobject self, PropertyParam) {
  return Shielded(0, [&] {
    auto* exception = static_cast<NSException*>(ExceptionSlot(self));
    return CFString2RBString(objc_send(exception, &NSException::name));
  });
}

CFMutableDictionaryRef SharedRegistry() {
  if (!gRegistry) gRegistry = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, nullptr, nullptr);
  return gRegistry;
}

void Prepare() {
  SharedRegistry();
  // Looked up again while the host does not have the class yet.
  if (!gExceptionClass) gExceptionClass = REALGetClassRef(kExceptionClassName);
}

// An NSExceptionQRX (a RuntimeException where the host has no such class)
// with the reason as its Message; one reference for the caller, or null.
REALobject NewHostException(NSException* exception) {
  Prepare();
  HostObjectRef object;
  if (gExceptionClass) {
    object = HostObjectRef::adopt(REALnewInstance(kExceptionClassName));
    if (object) ExceptionSlot(object.get()) = exception->retain();
  }
  if (!object) object = HostObjectRef::adopt(REALnewInstance(kFallbackExceptionClassName));
  if (!object) return nullptr;
  HostStringRef message = HostStringRef::adopt(CFString2RBString(exception->reason()));
  REALSetPropValueString(object.get(), "Message", message.get());
  REALSetPropValueInt32(object.get(), "ErrorNumber", 0);
  return object.release();
}

// The class methods; `self` is the class NSException.

CFMutableDictionaryRef GetInstancesDictionaryQRX(void*, SEL) {
  return SharedRegistry();
}

void PrepareNSExceptionQRX(void*, SEL) {
  Prepare();
}

// Called from inside the caller's exception handler, so nothing may be
// thrown from here: a conversion that fails gives null.
REALobject NewNSExceptionQRX(void*, SEL, NSException* exception) {
  if (!exception) return nullptr;
  try {
    return NewHostException(exception);
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    return nullptr;
  }
}

template <class F>
IMP Imp(F* f) {
  return reinterpret_cast<IMP>(f);
}

}  // namespace

void RegisterExceptionClass() {
  MyREALRegisterClass(&gExceptionClassDefinition);
}

void InstallExceptionMethods() {
  Class exceptionClass = NSException::classObject();
  class_addClassMethod(exceptionClass, "GetInstancesDictionaryQRX", Imp(&GetInstancesDictionaryQRX));
  class_addClassMethod(exceptionClass, "PrepareNSExceptionQRX", Imp(&PrepareNSExceptionQRX));
  class_addClassMethod(exceptionClass, "NewNSExceptionQRX:", Imp(&NewNSExceptionQRX));
  // The companion's own functions find the registry and the conversion the
  // way every plugin of the family does.
  CocoaInit();
}

}  // namespace qrxcompanion
