// Ownership of host references: one Ref type per kind, so that "given back on
// every path" is a property of the type.
//
//   HostObjectRef::adopt(REALnewInstance(...))  takes over a creating call's reference
//   HostObjectRef::retain(obj)                  adds one (REALLockObject)
//   HostStringRef likewise with REALLockString / REALUnlockString, and
//   HostTextRef with REALLockText / REALUnlockText.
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

struct HostTextTraits {
  static void retain(REALtextStruct* t) { REALLockText(t); }
  static void release(REALtextStruct* t) { REALUnlockText(t); }
};

using HostObjectRef = support::Ref<REALobjectStruct, HostObjectTraits>;
using HostStringRef = support::Ref<REALstringStruct, HostStringTraits>;
using HostTextRef = support::Ref<REALtextStruct, HostTextTraits>;
