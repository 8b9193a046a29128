// Host texts: immutable Unicode values with reference counts.
#include "Texts.h"

#include "EntryPoints.h"
#include "State.h"

#include <Foundation/NSString.h>

namespace host {

// Creates and counts immutable UTF-16 texts. A new text starts with one reference, owned by the
// caller, and is entered in the ledger; locks and unlocks then move its own count and the ledger's
// totals together. The functions in the entry namespace pass their entry-point name down, so that
// a recorded fault says which call misused the text.
RuntimeText NewText(std::u16string text) {
  auto* t = new REALtextStruct{1, std::move(text)};
  State& s = TheState();
  s.ledger.add(t, Counted::Text);
  s.ledger.countHandedOut();
  return t;
}

bool IsLiveText(RuntimeText t) {
  return t && TheState().ledger.alive(t, Counted::Text);
}

void LockText(RuntimeText t, const char* who) {
  if (!t) return;
  State& s = TheState();
  // Liveness is looked up by address, so a text already deleted is reported without reading its
  // freed count.
  if (!s.ledger.alive(t, Counted::Text)) {
    s.ledger.fault(std::string(who) + ": not a live text");
    return;
  }
  ++t->refs;
  s.ledger.countHandedOut();
}

void UnlockText(RuntimeText t, const char* who) {
  if (!t) return;
  State& s = TheState();
  if (!s.ledger.alive(t, Counted::Text)) {
    s.ledger.fault(std::string(who) + ": not a live text (released once too often?)");
    return;
  }
  s.ledger.countGivenBack();
  if (--t->refs > 0) return;
  // The entry goes before the memory does, since a later allocation may reuse the address.
  s.ledger.remove(t);
  delete t;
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
  return NSString::alloc()->initWithCharacters(t->text.data(), t->text.size());
}

}  // namespace entry

}  // namespace host
