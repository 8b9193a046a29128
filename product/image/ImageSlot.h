// The image an NSImageQRX object holds, replaced as its init methods do.
#pragma once

#include <image/ImageClass.h>

#include <plugin/Guard.h>
#include <plugin/Wrappers.h>

#include <AppKit/NSImage.h>

namespace nsimageqrx::image {

// The init methods' steps: the image the object held goes first, exactly as
// the destructor hook drops it; then `make`, under a pool of its own, gives
// the new image with a reference for the object, which holds it registered.
// False for a null object, or when `make` gives nil (the object is left
// empty).
template <class Make>
bool ReplaceImage(REALobject self, Make make) {
  if (!self || !GuardedCocoaInit()) return false;
  NSObject*& slot = WrappedObject(self, NSImageClass);
  DropWrappedObject(slot);
  return Guarded(kGuardPool, [&] {
    NSImage* image = make();
    if (!image) return false;
    ReplaceWrappedObject(slot, image, self);
    return true;
  });
}

}  // namespace nsimageqrx::image
