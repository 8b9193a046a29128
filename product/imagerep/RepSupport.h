// What the representation classes share: reaching the native representation
// of a host object, storing a fresh one, and the shape of the static
// tables. The geometry objects come from the frame (plugin/Geometry.h).
#pragma once

#include <plugin/ClassTables.h>
#include <plugin/Geometry.h>
#include <plugin/HostTypes.h>
#include <plugin/Wrappers.h>

#include <Foundation/NSObject.h>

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

// The record of a subclass of NSImageRepQRX: no instance data of its own
// (it uses the base class's pointer) and the base class's hooks.
constexpr REALclassDefinition RepSubclassDefinition(const char* name, REALproperty* properties,
                                                    REALword propertyCount, MethodRecord* methods,
                                                    REALword methodCount, ConstantRecord* constants,
                                                    REALword constantCount, MethodRecord* sharedMethods,
                                                    REALword sharedMethodCount) {
  return REALclassDefinition{
      .version = 13,
      .name = name,
      .superName = "NSImageRepQRX",
      .dataSize = 0,
      .properties = properties,
      .propertyCount = propertyCount,
      .methods = methods,
      .methodCount = methodCount,
      .constants = constants,
      .constantCount = constantCount,
      .classFlags = kREALMemberFlags,
      .sharedMethods = sharedMethods,
      .sharedMethodCount = sharedMethodCount,
  };
}
