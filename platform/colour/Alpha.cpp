#include "colour/Alpha.h"

namespace colour {

// Made by the compiler, so that loading the library runs nothing.
constexpr std::array<uint8_t, 256 * 256> kUnpremultiply = [] {
  std::array<uint8_t, 256 * 256> t{};
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned c = 0; c < 256; ++c)
      t[a * 256 + c] = UnpremultiplyComponent(c, a);
  return t;
}();

}  // namespace colour
