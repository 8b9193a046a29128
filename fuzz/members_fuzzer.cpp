// The plugin's members driven through the host with arbitrary argument
// values from their declarations (nil, empty, huge, NaN, negative, real
// images): the input picks the members and the values. A console host keeps
// no autorelease pool around its calls, so a member that needs one and has
// none shows; after each input the ledger must be clean.
#include <host/Host.h>
#include <host/testing/HostTest.h>

#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSLog.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "member_driver.h"

namespace {

std::unique_ptr<qrxtest::MemberDriver> gDriver;

void Fail(const char* what, const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    std::fprintf(stderr, "%s: %s\n", what, line.c_str());
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetLogToStandardError(false);
  host::Host& h = host::Host::get();
  host::Config config;
  config.app = host::AppKind::Console;
  if (!h.reset(config)) __builtin_trap();
  for (const char* plugin : {"QRXCompanion", "NSImageQRX"}) {
    const host::LoadResult loaded = h.loadPlugin(host::testing::ModulePath(plugin), {.freshCopy = true});
    if (!loaded.ok) {
      std::fprintf(stderr, "cannot load %s: %s\n", plugin, loaded.error.c_str());
      __builtin_trap();
    }
    if (std::string(plugin) == "NSImageQRX") {
      AutoreleasePoolScope pool;  // the driver's own test image
      gDriver = std::make_unique<qrxtest::MemberDriver>(loaded.plugin);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::Ledger& ledger = host::Host::get().ledger();
  const host::Ledger::Mark mark = ledger.mark();
  {
    qrxtest::ByteSource source(std::span<const uint8_t>(data, size));
    for (int calls = 0; calls < 4 && !source.done(); ++calls) {
      const host::CallResult result = gDriver->callAny(source);
      // A C++ exception that escaped the plugin is a fault; a host exception
      // is an answer.
      if (!result.ok() && result.error().find("escape") != std::string::npos) Fail("call", {result.error()});
    }
  }
  if (auto faults = ledger.faultsSince(mark); !faults.empty()) Fail("ledger fault", faults);
  if (auto leaks = ledger.leakedSince(mark); !leaks.empty()) Fail("left alive", leaks);
  platform::TakeLoggedMessages();
  return 0;
}
