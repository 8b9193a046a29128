// Shared pieces of the representation classes.
#include "RepSupport.h"

#include <plugin/Glue.h>
#include <plugin/Strings.h>

#include <Foundation/NSString.h>

#include <cstring>

namespace nsimageqrx::imagerep {
namespace {

// Copies bytes instead of casting the pointer, so neither alignment nor aliasing matters. Index
// counts floats, not bytes: index 1 reads bytes 4 to 7 of the instance data. Neither the object
// nor the index is checked.
float FloatAt(REALobject object, std::size_t index) {
  float value;
  std::memcpy(&value, reinterpret_cast<char*>(object) + kREALInstanceDataOffset + index * sizeof(float),
              sizeof value);
  return value;
}

void PutFloat(REALobject object, std::size_t index, float value) {
  std::memcpy(reinterpret_cast<char*>(object) + kREALInstanceDataOffset + index * sizeof(float), &value,
              sizeof value);
}

}  // namespace

// Takes over the caller's reference to rep without retaining it.
void StoreRep(REALobject self, NSObject* rep) {
  NSObject*& slot = WrappedObject(self);
  DropWrappedObject(slot);
  slot = rep;
}

// A null object reads as 0 by 0. The class is not checked, so the caller must pass an object whose
// data starts with width, then height.
NSSize SizeOfObject(REALobject size) {
  if (!size) return NSMakeSize(0, 0);
  return NSMakeSize(FloatAt(size, 0), FloatAt(size, 1));
}

REALobject NewSizeObject(NSSize size) {
  REALobject object = REALnewInstance("NSSizeQRX");
  if (!object) return nullptr;
  PutFloat(object, 0, size.width);
  PutFloat(object, 1, size.height);
  return object;
}

// Stores x, y, width, height as consecutive floats, so height lands at byte 12. Null when the host
// makes no instance.
REALobject NewRectObject(NSRect rect) {
  REALobject object = REALnewInstance("NSRectQRX");
  if (!object) return nullptr;
  PutFloat(object, 0, rect.origin.x);
  PutFloat(object, 1, rect.origin.y);
  PutFloat(object, 2, rect.size.width);
  PutFloat(object, 3, rect.size.height);
  return object;
}

// The autorelease pool current at the call gives up the reference; retain the string to keep it
// longer.
NSString* AutoreleasedText(REALstring text) {
  return objc_autorelease(RBString2CFString(text));
}

}  // namespace nsimageqrx::imagerep
