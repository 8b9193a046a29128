// The host's process-wide state, made on first use.
#include "runtime/State.h"

#include "objects/HostClasses.h"
#include "objects/Objects.h"
#include "runtime/Threads.h"

namespace host {

State& TheState() {
  // Made once and never destroyed: plugins and their globals keep pointers
  // into it until the process ends.
  static State* state = [] {
    AdoptFirstHostThread();
    auto* s = new State;
    s->classes = new ClassTable;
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
