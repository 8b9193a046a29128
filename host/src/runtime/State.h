// The host's process-wide state, reached by every part of the host. Only the
// host thread that holds the host lock touches it, so it needs no locks of
// its own.
#pragma once

#include <host/Host.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace host {

class ClassTable;

struct PluginLoad {
  std::string path;        // as asked for
  std::string loadedPath;  // as opened
  void* handle = nullptr;
  std::optional<std::int32_t> announcedVersion;
  std::vector<std::string> classes;
};

struct State {
  Config config;
  Ledger ledger;
  ClassTable* classes = nullptr;
  std::vector<std::string> lookups;
  std::set<std::string> lateAsked;  // late entry points asked for once already
  std::vector<PluginLoad> plugins;
  int currentPlugin = -1;  // the plugin whose REALPluginMain is running
  std::vector<std::string> registrationErrors;
  bool ready = false;  // host classes registered
};

// The state; the first use registers the host's own classes and makes the
// calling thread the first host thread.
State& TheState();

// True when the host version is known and at most `version`.
bool HostVersionAtMost(double version);

}  // namespace host
