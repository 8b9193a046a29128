// The containers (native or host arrays, sets and dictionaries) whose
// conversion is under way, outermost first. A container met again inside
// itself (a dictionary that holds itself) converts to nothing at that place
// instead of recursing without end, and so does one nested deeper than the
// stack can safely go.
#pragma once

#include <cstddef>

class ContainerScope {
 public:
  explicit ContainerScope(const void* container);
  ~ContainerScope();
  ContainerScope(const ContainerScope&) = delete;
  ContainerScope& operator=(const ContainerScope&) = delete;

  // False when the container is already being converted, or the nesting is
  // too deep: the caller gives nil for it.
  bool entered() const { return entered_; }

  static constexpr std::size_t kMaxDepth = 256;

 private:
  bool entered_ = false;
};
