#include "ContainerScope.h"

namespace {

// Conversions run on the host's thread, one at a time.
const void* gActive[ContainerScope::kMaxDepth] = {};
std::size_t gDepth = 0;

}  // namespace

ContainerScope::ContainerScope(const void* container) {
  if (gDepth == kMaxDepth) return;
  for (std::size_t i = 0; i < gDepth; ++i)
    if (gActive[i] == container) return;
  gActive[gDepth++] = container;
  entered_ = true;
}

ContainerScope::~ContainerScope() {
  if (entered_) --gDepth;
}
