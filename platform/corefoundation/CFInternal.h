// Argument checks shared by the Core Foundation calls: Core Foundation
// crashes on these mistakes; this platform raises, naming the call.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <Foundation/NSRange.h>
#include <Foundation/NSString.h>

// After NSString.h: it holds NSString references.
#include <Foundation/NSException.h>

namespace platform {

// A CFRange with a negative part raises NSRangeException.
inline NSRange RangeFromCF(CFRange r, const char* call) {
  if (r.location < 0 || r.length < 0)
    NSException::raise(NSRangeException, "%s: range {%ld, %ld} out of bounds", call, r.location, r.length);
  return NSMakeRange(static_cast<NSUInteger>(r.location), static_cast<NSUInteger>(r.length));
}

// A negative count or index raises NSInvalidArgumentException.
inline NSUInteger CountFromCF(CFIndex n, const char* call) {
  if (n < 0) NSException::raise(NSInvalidArgumentException, "%s: negative count %ld", call, n);
  return static_cast<NSUInteger>(n);
}

// A null object raises NSInvalidArgumentException.
template <class T>
T* Required(T* object, const char* call) {
  if (!object) NSException::raise(NSInvalidArgumentException, "%s: NULL argument", call);
  return object;
}

}  // namespace platform
