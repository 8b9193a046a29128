/*
 * Provides the one shared null object, built on the first call of null() and made immortal.
 * Copying returns the same object and kCFNull points to it, so pointer comparison is enough.
 */
#include <Foundation/NSNull.h>

#include <CoreFoundation/CFBase.h>
#include <Foundation/NSString.h>

static void SetUpNSNull(Class cls) {
  QRXRegisterCFTypeID(cls, kQRXTypeIDNull);
}
OBJC_CLASS_IMPL_SETUP(NSNull, &SetUpNSNull)

NSNull* NSNull::null() {
  static NSNull* shared = [] {
    NSNull* n = alloc();
    n->makeImmortal();
    return n;
  }();
  return shared;
}

NSString* NSNull::description() const {
  return CFSTR("<null>");
}

NSObject* NSNull::copyWithZone(void*) const {
  return const_cast<NSNull*>(this);
}

const CFNullRef kCFNull = NSNull::null();

CFTypeID CFNullGetTypeID() {
  return kQRXTypeIDNull;
}
