// What the PNG reader and writer share: libpng's error and warning hooks.
#pragma once

#include <png.h>

namespace codecs::png_pvt {

// libpng must never print or end the process: errors jump back to the
// setjmp of the calling helper, warnings are dropped.
[[noreturn]] inline void onError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
inline void onWarning(png_structp, png_const_charp) {}

}  // namespace codecs::png_pvt
