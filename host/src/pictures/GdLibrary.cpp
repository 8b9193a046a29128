#include "pictures/GdLibrary.h"

#include <dlfcn.h>

namespace host::gd {

namespace {

struct Functions {
  decltype(&::gdImageCreateTrueColor) createTrueColor = nullptr;
  decltype(&::gdImageClone) clone = nullptr;
  decltype(&::gdImageCopyResampled) copyResampled = nullptr;
  decltype(&::gdImageDestroy) destroy = nullptr;
};

template <class F>
void Resolve(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
}

// Loaded once, on first use; null when the library or one of its
// functions is missing.
const Functions* Library() {
  static const Functions* const loaded = []() -> const Functions* {
    // The library's run-time name (its soname), as the package installs it.
    void* library = dlopen("libgd.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static Functions f;
    Resolve(library, "gdImageCreateTrueColor", f.createTrueColor);
    Resolve(library, "gdImageClone", f.clone);
    Resolve(library, "gdImageCopyResampled", f.copyResampled);
    Resolve(library, "gdImageDestroy", f.destroy);
    if (!f.createTrueColor || !f.clone || !f.copyResampled || !f.destroy) return nullptr;
    return &f;  // the library stays loaded for the life of the process
  }();
  return loaded;
}

}  // namespace

gdImagePtr CreateTrueColor(int width, int height) {
  const Functions* f = Library();
  return f ? f->createTrueColor(width, height) : nullptr;
}

gdImagePtr Clone(gdImagePtr image) {
  const Functions* f = Library();
  return f ? f->clone(image) : nullptr;
}

void CopyResampled(gdImagePtr dst, gdImagePtr src, int dstX, int dstY, int srcX, int srcY, int dstW, int dstH,
                   int srcW, int srcH) {
  if (const Functions* f = Library())
    f->copyResampled(dst, src, dstX, dstY, srcX, srcY, dstW, dstH, srcW, srcH);
}

void Destroy(gdImagePtr image) {
  // An image exists only if the library was loaded.
  if (const Functions* f = Library()) f->destroy(image);
}

}  // namespace host::gd
