#include "pictures/GdLibrary.h"

#include <support/SharedLibrary.h>

namespace host::gd {

namespace {

#define QRX_GD_FUNCTIONS(X) \
  X(gdImageCreateTrueColor) \
  X(gdImageClone)           \
  X(gdImageCopyResampled)   \
  X(gdImageDestroy)

struct Libgd {
  QRX_LIBRARY_TABLE(QRX_GD_FUNCTIONS)
};

// Loaded once, on first use; null when the library or one of its
// functions is missing.
const Libgd* Library() {
  static const Libgd* const loaded = []() -> const Libgd* {
    static Libgd table;
    // The run-time name (soname) the Debian package installs.
    return QRX_LIBRARY_LOAD(QRX_GD_FUNCTIONS, table, "libgd.so.3") ? &table : nullptr;
  }();
  return loaded;
}

}  // namespace

gdImagePtr CreateTrueColor(int width, int height) {
  const Libgd* f = Library();
  return f ? f->gdImageCreateTrueColor(width, height) : nullptr;
}

gdImagePtr Clone(gdImagePtr image) {
  const Libgd* f = Library();
  return f ? f->gdImageClone(image) : nullptr;
}

void CopyResampled(gdImagePtr dst, gdImagePtr src, int dstX, int dstY, int srcX, int srcY, int dstW, int dstH,
                   int srcW, int srcH) {
  if (const Libgd* f = Library())
    f->gdImageCopyResampled(dst, src, dstX, dstY, srcX, srcY, dstW, dstH, srcW, srcH);
}

void Destroy(gdImagePtr image) {
  // An image exists only if the library was loaded.
  if (const Libgd* f = Library()) f->gdImageDestroy(image);
}

}  // namespace host::gd
