// Making native objects with alloc and an init.
#pragma once

#include <Foundation/NSObject.h>

// alloc on T, then `init` (a callable taking the fresh object and returning
// what the init returns: the object, or null after the init released it).
// An init that raises has not released its object; Cocoa would leak it, so
// here it is given back before the exception passes on.
template <class T, class Init>
T* AllocInit(Init&& init) {
  T* fresh = T::alloc();
  try {
    return init(fresh);
  } catch (...) {
    fresh->NSObject::release();
    throw;
  }
}
