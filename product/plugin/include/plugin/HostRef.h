// Ownership of host references: one Ref type per kind, so that "given back on
// every path" is a property of the type.
//
//   HostObjectRef::adopt(REALnewInstance(...))  takes over a creating call's reference
//   HostObjectRef::retain(obj)                  adds one (REALLockObject)
//   HostStringRef likewise with REALLockString / REALUnlockString.
#pragma once

#include <plugin/Glue.h>
#include <support/Ref.h>

struct HostObjectTraits {
  static void retain(REALobjectStruct* o) { REALLockObject(o); }
  static void release(REALobjectStruct* o) { REALUnlockObject(o); }
};
struct HostStringTraits {
  static void retain(REALstringStruct* s) { REALLockString(s); }
  static void release(REALstringStruct* s) { REALUnlockString(s); }
};

using HostObjectRef = support::Ref<REALobjectStruct, HostObjectTraits>;
using HostStringRef = support::Ref<REALstringStruct, HostStringTraits>;
