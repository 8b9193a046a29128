// ICC profiles as a file brings them (an iCCP chunk, a JPEG's APP2, a TIFF
// tag) under libFuzzer: read, then converted to and from sRGB with the
// transforms drawing uses, the fast matrix-shaper path included.
#include <cstddef>
#include <cstdint>

#include "colour/Profile.h"
#include "colour/Transform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const colour::ProfileRef p = colour::Profile::fromICC({data, size});
  if (!p) return 0;
  const colour::ProfileRef& srgb = colour::Profile::sRGB();
  uint8_t in[64 * 4], out[64 * 4];
  for (size_t i = 0; i < sizeof in; ++i)
    in[i] = uint8_t(i * 37);
  uint16_t in16[16 * 4], out16[16 * 3];
  for (size_t i = 0; i < 16 * 4; ++i)
    in16[i] = uint16_t(i * 4099);
  switch (p->model()) {
    case colour::Model::cmyk:
      if (colour::TransformRef t = colour::transformFor(*p, *srgb, TYPE_CMYK_16, TYPE_RGB_16))
        t->apply(in16, sizeof in16, out16, sizeof out16, 16, 1);
      break;
    case colour::Model::grey:
    case colour::Model::rgb: {
      const colour::ProfileRef rgb = p->asRGB();
      if (!rgb) break;
      if (colour::TransformRef t = colour::transformFor(*rgb, *srgb, TYPE_BGRA_8, TYPE_BGRA_8))
        t->apply(in, sizeof in, out, sizeof out, 64, 1);
      if (colour::TransformRef t = colour::transformFor(*srgb, *rgb, TYPE_RGB_8, TYPE_BGRA_8))
        t->apply(in, 64 * 3, out, sizeof out, 64, 1);
      break;
    }
    default:
      break;
  }
  return 0;
}
