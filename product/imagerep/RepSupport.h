// What the representation classes share: reaching the native representation
// of a host object, storing a fresh one, and the geometry objects of the
// family's other plugins.
#pragma once

#include <plugin/HostTypes.h>
#include <plugin/Wrappers.h>

#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

class NSString;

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
void StoreRep(REALobject self, NSObject* rep);

// NSSizeQRX: width and height as floats at byte offsets 24 and 28;
// NSRectQRX: x, y, width, height at 24 to 36. New objects carry one reference
// for the caller; nil when the host does not know the class.
NSSize SizeOfObject(REALobject size);  // 0 by 0 for nil
REALobject NewSizeObject(NSSize size);
REALobject NewRectObject(NSRect rect);

// A host string as an autoreleased native string; nil for a null string.
NSString* AutoreleasedText(REALstring text);

}  // namespace nsimageqrx::imagerep
