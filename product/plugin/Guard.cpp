// The per-call initialisation and the host exceptions.
#include <plugin/Guard.h>

#include <plugin/HostRef.h>
#include <plugin/Strings.h>

#include <Foundation/NSLog.h>
#include <Foundation/NSString.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

// Prepares the Objective-C side for a call and turns failures into host exceptions.
// GuardedCocoaInit runs CocoaInit and passes an NSException thrown there to RaiseNSExceptionQRX;
// index errors go through RaiseOutOfBoundsException, which words the message and hands it to
// RaiseException. The two globals record what CocoaInit has done, so it can be run again at little
// cost.
CFMutableDictionaryRef instances = nullptr;
bool ExceptionsInitialized = false;

namespace {

constexpr const char* kTooSmall =
    "Parameter %s to method %s is too small. Range is %lld to %lld, but value is %lld.";
constexpr const char* kTooBig =
    "Parameter %s to method %s is too big. Range is %lld to %lld, but value is %lld.";

}  // namespace

// Each step runs only while its global is unset and the class answers to the selector, so methods
// that appear later are picked up by a later call.
void CocoaInit() {
  Class exceptionClass = NSException::classObject();
  if (!instances && exceptionClass->respondsToSelector("GetInstancesDictionaryQRX"))
    instances = objc_msgSendClass<CFMutableDictionaryRef>(exceptionClass, "GetInstancesDictionaryQRX");
  if (!ExceptionsInitialized && exceptionClass->respondsToSelector("PrepareNSExceptionQRX")) {
    objc_msgSendClass<void>(exceptionClass, "PrepareNSExceptionQRX");
    // Set after the call, so if the preparation throws, the next call tries again.
    ExceptionsInitialized = true;
  }
}

bool GuardedCocoaInit() {
  try {
    CocoaInit();
    return true;
  } catch (NSException* e) {
    RaiseNSExceptionQRX(e);
    return false;
  }
}

void RaiseException(const char* className, const char* message) {
  HostStringRef text;
  // A message the host has no memory for is left out: the exception itself
  // still gets raised, once.
  try {
    if (message)
      text = HostStringRef::adopt(BuildUnicodeStringOrThrow(
          message, static_cast<std::int64_t>(std::strlen(message)), kRBEncodingASCII));
  } catch (const std::bad_alloc&) {
    text.reset();
  }
  HostObjectRef exception = HostObjectRef::adopt(REALnewInstance(className));
  // A class the host cannot create is replaced by RuntimeException with the same message; only if
  // that fails too is nothing raised.
  if (!exception) exception = HostObjectRef::adopt(REALnewInstance("RuntimeException"));
  if (!exception) return;
  REALSetPropValueString(exception.get(), "Message", text.get());
  REALSetPropValueInt32(exception.get(), "ErrorNumber", 0);
  REALRaiseException(exception.get());
}

void RaiseOutOfBoundsException(std::int64_t value, std::int64_t count, const char* methodName) {
  if (!methodName) methodName = "?";
  // The buffer grows with the name, so a long one still gives the whole text.
  const std::size_t size = std::strlen(methodName) + 205;
  std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::calloc(1, size)), &std::free);
  if (!buffer) {
    RaiseException("OutOfBoundsException", "Out of Bounds");
    return;
  }
  // With a count of 5, value 7 takes kTooBig and prints the range 0 to 4, and value -1 takes
  // kTooSmall. The 205 spare bytes hold the fixed text and the numbers.
  std::snprintf(buffer.get(), size, value < 0 ? kTooSmall : kTooBig, "index", methodName, 0LL,
                static_cast<long long>(count - 1), static_cast<long long>(value));
  RaiseException("OutOfBoundsException", buffer.get());
}

void RaiseNSExceptionQRX(NSException* exception) {
  NSLog(CFSTR("A %@: %@, Info: %@\n"), objc_send(exception, &NSException::name),
        objc_send(exception, &NSException::reason), objc_send(exception, &NSException::userInfo));
  Class exceptionClass = NSException::classObject();
  if (!exceptionClass->respondsToSelector("NewNSExceptionQRX:")) return;
  HostObjectRef hostException =
      HostObjectRef::adopt(objc_msgSendClass<REALobject>(exceptionClass, "NewNSExceptionQRX:", exception));
  if (hostException) REALRaiseException(hostException.get());
}
