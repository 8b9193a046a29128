// The method guard around every function the host calls, the per-call
// initialisation that finds the companion component, and the host
// exceptions the plugin raises.
//
// Raising a host exception does not leave the plugin function: the host
// records it and delivers it when the function returns, so callers clean up
// and return their neutral result (0, null, false).
#pragma once

// NSString first: NSException holds strings by value.
#include <Foundation/NSString.h>

#include <CoreFoundation/CFDictionary.h>
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSException.h>

#include <cstdint>
#include <optional>
#include <type_traits>

// The shared registry native object -> host wrapper, owned by the companion
// component; null until CocoaInit finds it. Holds no references.
extern CFMutableDictionaryRef instances;
// Set once the companion's native exception conversion has been prepared.
extern bool ExceptionsInitialized;

// Fetches `instances` and prepares the companion's exception conversion,
// each for as long as it has not succeeded (a companion loaded later is
// still found).
void CocoaInit();
// CocoaInit under the native exception handler: the companion's set-up is
// native code too, and what it raises reaches the host as any other native
// exception. False when it raised.
bool GuardedCocoaInit();

// Raises a host exception of the class (RuntimeException when the host does
// not know it) with the message (may be null) and ErrorNumber 0.
void RaiseException(const char* className, const char* message);
// OutOfBoundsException for the parameter "index", whose range is 0 to
// count - 1.
void RaiseOutOfBoundsException(std::int64_t value, std::int64_t count, const char* methodName);
// Logs a native exception and raises the host exception the companion makes
// of it (nothing is raised without the companion).
void RaiseNSExceptionQRX(NSException* exception);

// The optional steps of the guard. The native exception handler is always
// there.
enum GuardStep : unsigned {
  kGuardInit = 1,  // CocoaInit first
  kGuardPool = 2,  // an autorelease pool around the body
};

// Runs the body under the guard: a native NSException is logged and turned
// into a host exception, and the function's neutral result (R{}) is returned;
// any other exception passes through after the pool has been released.
template <class F>
std::invoke_result_t<F&> Guarded(unsigned steps, F&& body) {
  using R = std::invoke_result_t<F&>;
  if ((steps & kGuardInit) && !GuardedCocoaInit()) {
    if constexpr (std::is_void_v<R>)
      return;
    else
      return R{};
  }
  std::optional<AutoreleasePoolScope> pool;
  if (steps & kGuardPool) pool.emplace();
  try {
    return body();
  } catch (NSException* e) {
    RaiseNSExceptionQRX(e);
  }
  if constexpr (!std::is_void_v<R>) return R{};
}

// The light guard (getters, setters, direct encoders, simple methods): the
// exception handler, and a pool of its own, since what Cocoa hands back is
// autoreleased and a console or web host keeps no pool around its calls.
template <class F>
std::invoke_result_t<F&> GuardedLight(F&& body) {
  return Guarded(kGuardPool, static_cast<F&&>(body));
}
// The full guard's steps after the argument checks: CocoaInit, a pool, the
// exception handler.
template <class F>
std::invoke_result_t<F&> GuardedFull(F&& body) {
  return Guarded(kGuardInit | kGuardPool, static_cast<F&&>(body));
}
