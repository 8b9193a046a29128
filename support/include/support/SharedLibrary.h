// A Debian library opened on first use instead of linked: a process that
// never reads a HEIF file or fetches a URL does not load the library and
// the dozens it loads in turn, nor run their initialisers.
//
// The library's functions are listed once, as an X-macro of their names;
// `QRX_LIBRARY_TABLE` turns the list into a table of pointers typed from
// the library's own header:
//
//   #define HEIF_FUNCTIONS(X) X(heif_context_alloc) X(heif_context_free)
//   struct Heif { QRX_LIBRARY_TABLE(HEIF_FUNCTIONS) };
//   static Heif table;
//   const bool loaded = QRX_LIBRARY_LOAD(HEIF_FUNCTIONS, table, "libheif.so.1");
//
// A library once loaded stays loaded for the life of the process.
#pragma once

#include <dlfcn.h>

#define QRX_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
#define QRX_LIBRARY_TABLE(LIST) LIST(QRX_LIBRARY_POINTER)
#define QRX_LIBRARY_RESOLVE(name) ok = support::resolve(library, #name, table.name) && ok;
// The body of a table's loader: opens `soname` and resolves every function
// of `LIST` into `table`; true when all were found.
#define QRX_LIBRARY_LOAD(LIST, table, soname)              \
  [&] {                                                    \
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL); \
    if (!library) return false;                            \
    bool ok = true;                                        \
    LIST(QRX_LIBRARY_RESOLVE)                              \
    return ok;                                             \
  }()

namespace support {

template <class F>
bool resolve(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

}  // namespace support
