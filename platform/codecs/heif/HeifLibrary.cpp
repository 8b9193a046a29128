#include "codecs/heif/HeifLibrary.h"

namespace codecs::heif_pvt {

const Libheif* libheif() {
  static const Libheif* const loaded = []() -> const Libheif* {
    static Libheif table;
    // The run-time name (soname) the Debian package installs.
    return QRX_LIBRARY_LOAD(QRX_HEIF_FUNCTIONS, table, "libheif.so.1") ? &table : nullptr;
  }();
  return loaded;
}

}  // namespace codecs::heif_pvt
