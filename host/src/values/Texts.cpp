// Host texts: immutable Unicode values with reference counts.
#include "values/Texts.h"

#include "objects/Counting.h"
#include "runtime/EntryPoints.h"
#include "runtime/State.h"

#include <Foundation/NSString.h>

namespace host {

// Creates texts with one reference, counts locks and unlocks on them, and frees a text when its
// last reference goes. CountNew reports each new text, and IsLiveText asks the ledger in TheState
// whether a handle still counts as one.
RuntimeText NewText(std::u16string text) {
  auto* t = new REALtextStruct{1, std::move(text)};
  CountNew(t, Counted::Text);
  return t;
}

bool IsLiveText(RuntimeText t) {
  return t && TheState().ledger.alive(t, Counted::Text);
}

void LockText(RuntimeText t, const char* who) {
  CountedLock(t, Counted::Text, who, "text");
}

void UnlockText(RuntimeText t, const char* who) {
  CountedUnlock(t, Counted::Text, who, "text", [](RuntimeText dead) {
    // The ledger entry goes before the memory, so a freed address that is used again is not still
    // listed as this text.
    TheState().ledger.remove(dead);
    delete dead;
  });
}

namespace entry {

void LockText(RuntimeText t) {
  host::LockText(t, "REALLockText");
}

void UnlockText(RuntimeText t) {
  host::UnlockText(t, "REALUnlockText");
}

CFStringRef CopyTextCFString(RuntimeText t) {
  if (!t) return nullptr;
  if (!IsLiveText(t)) {
    TheState().ledger.fault("PluginCopyTextCFString: not a live text");
    return nullptr;
  }
  // The length counts UTF-16 units, not characters. The caller owns the string returned by alloc
  // and init and has to release it.
  return NSString::alloc()->initWithCharacters(t->text.data(), t->text.size());
}

}  // namespace entry

}  // namespace host
