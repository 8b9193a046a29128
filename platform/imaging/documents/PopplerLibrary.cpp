#include "imaging/documents/PopplerLibrary.h"

namespace imaging::documents {

const Poppler* poppler() {
  static const Poppler* const loaded = []() -> const Poppler* {
    static Poppler table;
    // The run-time name (soname) the Debian package installs.
    return QRX_LIBRARY_LOAD(QRX_POPPLER_FUNCTIONS, table, "libpoppler-glib.so.8") ? &table : nullptr;
  }();
  return loaded;
}

}  // namespace imaging::documents
