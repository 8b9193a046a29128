// Property accessors shared by the classes whose Boolean and Integer
// properties forward to one accessor of the native object. `Of(self)` finds
// the object; the getter and setter are its member functions. They run under
// the light guard; an object that holds nothing answers false or 0 and
// ignores what it is set to.
//
//   using Flags = FlagAccessors<&Rep>;
//   QRX_PROPERTY("hasAlpha", "Boolean", Flags::Get<&NSImageRep::hasAlpha>, Flags::Set<&NSImageRep::setAlpha>)
#pragma once

#include <plugin/Guard.h>
#include <plugin/HostTypes.h>

#include <objc/runtime.h>

template <auto Of>
struct FlagAccessors {
  template <auto Getter>
  static RBBoolean Get(REALobject self, RBInteger) {
    return GuardedLight([&]() -> RBBoolean { return objc_send(Of(self), Getter) ? 1 : 0; });
  }

  template <auto Setter>
  static void Set(REALobject self, RBInteger, RBBoolean value) {
    GuardedLight([&] { objc_send(Of(self), Setter, value != 0); });
  }
};

template <auto Of>
struct IntegerAccessors {
  template <auto Getter>
  static RBInteger Get(REALobject self, RBInteger) {
    return GuardedLight([&]() -> RBInteger { return static_cast<RBInteger>(objc_send(Of(self), Getter)); });
  }

  template <auto Setter>
  static void Set(REALobject self, RBInteger, RBInteger value) {
    GuardedLight([&] { objc_send(Of(self), Setter, static_cast<NSInteger>(value)); });
  }
};
