// NSNull: the one object that stands for "no value" inside collections. The
// same object is Core Foundation's kCFNull.
#pragma once

#include <Foundation/NSObject.h>

class NSNull : public NSObject {
  OBJC_CLASS(NSNull, NSObject)
  // The shared, immortal instance.
  static NSNull* null();

  NSString* description() const override;             // "<null>"
  NSObject* copyWithZone(void* zone) const override;  // itself

 protected:
  NSNull() = default;
};
