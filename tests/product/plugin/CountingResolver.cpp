// The counting resolver: the host answers, one entry point is counted.
#include "CountingResolver.h"

#include <host/Host.h>

#include <cstdint>
#include <cstring>

namespace counting {
namespace {

using BuildStringWithEncoding = host::REALstring (*)(const void* bytes, std::int32_t length,
                                                     std::uint32_t encoding);

// Null until Resolve has found the host's function, which CountedBuild then forwards to.
BuildStringWithEncoding gHostBuild = nullptr;
int gCalls = 0;

// Counts before forwarding, so a call made while gHostBuild is null is counted too and returns
// null.
host::REALstring CountedBuild(const void* bytes, std::int32_t length, std::uint32_t encoding) {
  ++gCalls;
  return gHostBuild ? gHostBuild(bytes, length, encoding) : nullptr;
}

}  // namespace

void* Resolve(const char* name) {
  void* address = host::Host::resolver()(name);
  // A host without the entry point must still answer null here; handing out CountedBuild
  // regardless would make an older host appear to offer it.
  if (!address || std::strcmp(name, "REALBuildStringWithEncoding") != 0) return address;
  gHostBuild = reinterpret_cast<BuildStringWithEncoding>(address);
  return reinterpret_cast<void*>(&CountedBuild);
}

int BuildStringWithEncodingCalls() {
  return gCalls;
}

}  // namespace counting
