// Reference counts checked against the ledger, the same for objects,
// strings and texts: a handle that is not alive is a ledger fault named
// after `who`, and is left alone.
#pragma once

#include "runtime/State.h"

#include <string>

namespace host {

// Enters a new value, with the one reference its creator hands out.
template <class T>
std::uint64_t CountNew(T* p, Counted kind) {
  State& s = TheState();
  s.ledger.countHandedOut();
  return s.ledger.add(p, kind);
}

template <class T>
void CountedLock(T* p, Counted kind, const char* who, const char* noun) {
  if (!p) return;
  State& s = TheState();
  if (!s.ledger.alive(p, kind)) {
    s.ledger.fault(std::string(who) + ": not a live " + noun);
    return;
  }
  if (p->refs <= 0) {
    s.ledger.fault(std::string(who) + ": the " + noun + " is being destroyed");
    return;
  }
  ++p->refs;
  s.ledger.countHandedOut();
}

// Gives a reference back; the last one runs `destroy`, which removes the
// value from the ledger.
template <class T, class Destroy>
void CountedUnlock(T* p, Counted kind, const char* who, const char* noun, Destroy destroy) {
  if (!p) return;
  State& s = TheState();
  if (!s.ledger.alive(p, kind)) {
    s.ledger.fault(std::string(who) + ": not a live " + noun + " (released once too often?)");
    return;
  }
  if (p->refs <= 0) {
    s.ledger.fault(std::string(who) + ": the " + noun + " is being destroyed");
    return;
  }
  s.ledger.countGivenBack();
  if (--p->refs == 0) destroy(p);
}

}  // namespace host
