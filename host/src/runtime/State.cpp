// The host's process-wide state, made on first use.
#include "runtime/State.h"

#include "objects/HostClasses.h"
#include "objects/Objects.h"
#include "runtime/Threads.h"

#include <Foundation/NSAutoreleasePool.h>

#include <string>

namespace host {

State& TheState() {
  // Made once and never destroyed: plugins and their globals keep pointers
  // into it until the process ends.
  static State* state = [] {
    AdoptFirstHostThread();
    auto* s = new State;
    s->classes = new ClassTable;
    // An object autoreleased with no pool in place leaks: a fault of whoever
    // autoreleased it, on whatever thread.
    platform::SetAutoreleaseNoPoolObserver([](const NSObject* object) {
      TheState().ledger.fault(std::string("an object of class ") + object->getClass()->name() +
                              " was autoreleased with no pool in place");
    });
    return s;
  }();
  if (!state->ready) {
    state->ready = true;
    RegisterHostClasses();
    RegisterApplicationClass(state->config.app);
  }
  return *state;
}

bool HostVersionAtMost(double version) {
  // A host that reports no version counts as version 0.
  const Config& c = TheState().config;
  return !c.version || *c.version <= version;
}

}  // namespace host
