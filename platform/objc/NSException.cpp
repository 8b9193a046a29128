/*
 * Builds exception objects and throws them as plain NSException pointers. A C++ throw of a pointer
 * owns nothing, so both raise methods first store a reference in tLastRaised, which keeps the
 * object alive while pools are emptied on the way to the handler.
 */
#include <Foundation/NSException.h>

#include <Foundation/NSLog.h>
#include <Foundation/NSString.h>

#include <cstdarg>

static void SetUpNSException(Class cls) {
  cls->addInstanceMethod("name", objc_imp<&NSException::name>());
  cls->addInstanceMethod("reason", objc_imp<&NSException::reason>());
  cls->addInstanceMethod("userInfo", objc_imp<&NSException::userInfo>());
  cls->addInstanceMethod("raise", objc_imp<static_cast<void (NSException::*)()>(&NSException::raise)>());
}
OBJC_CLASS_IMPL_SETUP(NSException, &SetUpNSException)

NSString* const NSGenericException = CFSTR("NSGenericException");
NSString* const NSRangeException = CFSTR("NSRangeException");
NSString* const NSInvalidArgumentException = CFSTR("NSInvalidArgumentException");
NSString* const NSInternalInconsistencyException = CFSTR("NSInternalInconsistencyException");
NSString* const NSMallocException = CFSTR("NSMallocException");

namespace {
// The exception this thread raised last: kept alive while the stack unwinds.
thread_local NSRef<NSException> tLastRaised;
}  // namespace

NSException* NSException::initWithName(NSString* name, NSString* reason, NSDictionary* userInfo) {
  // copy() returns a reference of its own, which adopt takes without a second retain. A mutable
  // string changed later leaves the exception as it was; userInfo is only retained.
  name_ = NSRef<NSString>::adopt(name ? static_cast<NSString*>(name->copy()) : nullptr);
  reason_ = NSRef<NSString>::adopt(reason ? static_cast<NSString*>(reason->copy()) : nullptr);
  userInfo_ = NSRef<NSObject>::retain(reinterpret_cast<NSObject*>(userInfo));
  return this;
}

NSException* NSException::exceptionWithName(NSString* name, NSString* reason, NSDictionary* userInfo) {
  return alloc()->initWithName(name, reason, userInfo)->autorelease();
}

void NSException::raise(NSString* name, const char* format, ...) {
  va_list args;
  va_start(args, format);
  NSString* reason = NSString::alloc()->initWithFormatArguments(format, args);
  va_end(args);
  NSException* e = alloc()->initWithName(name, reason, nullptr);
  objc_release(reason);
  // The slot takes over the reference from alloc. The next raise on this thread replaces it, so a
  // handler that keeps the exception longer must retain it.
  tLastRaised = NSRef<NSException>::adopt(e);
  throw e;
}

void NSException::raise() {
  tLastRaised = NSRef<NSException>::retain(this);
  throw this;
}

// NSDictionary derives from NSObject alone, so the pointer is the same.
NSDictionary* NSException::userInfo() const {
  return reinterpret_cast<NSDictionary*>(userInfo_.get());
}

NSString* NSException::description() const {
  // Without a reason the name stands in; with neither the result is null.
  return reason_ ? reason_.get() : name_.get();
}
