// A module that, like the plugin, reads the standard image names through
// weak references and does not link the newer-system library.
#include "StandardNames.h"

#include <cstddef>
#include <iterator>

// The text of name `i`, or null when this process does not have it.
extern "C" __attribute__((visibility("default"))) const char* qrx_probe_image_name(std::size_t i) {
  if (i >= std::size(servicestest::kStandardNames)) return nullptr;
  NSString* const* address = servicestest::kStandardNames[i].address;
  return address && *address ? (*address)->UTF8String() : nullptr;
}
