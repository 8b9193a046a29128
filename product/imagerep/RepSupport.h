// What the representation classes share: reaching the native representation
// of a host object and storing a fresh one. The geometry objects come from
// the frame (plugin/Geometry.h).
#pragma once

#include <plugin/Geometry.h>
#include <plugin/HostTypes.h>
#include <plugin/Wrappers.h>

#include <Foundation/NSObject.h>

namespace nsimageqrx::imagerep {

// The representation at byte offset 24, when it is of class T; nil
// otherwise (an empty object, or a Handle set to something else), so that
// a member never sends a message the object does not answer.
template <class T>
T* RepOf(REALobject self) {
  return self ? objc_cast<T>(WrappedObject(self)) : nullptr;
}

// Stores a representation with the reference of its creation as the
// object's native pointer (nil included). A representation the object held
// before is released first, so calling a constructor again leaks nothing.
inline void StoreRep(REALobject self, NSObject* rep) {
  ReplaceWrappedObject(WrappedObject(self), rep);
}

}  // namespace nsimageqrx::imagerep
