// TIFF headers: every directory through libtiff, which reads tags without
// strips.
#include "codecs/tiff/Tiff.h"
#include "codecs/tiff/tiff_pvt.h"

namespace codecs {

// Lists the pages of a TIFF without decoding samples, by walking the directory chain from the
// first one libtiff opens. Entries are appended to `pages`. A directory whose width or height is
// missing or zero ends the walk, but those gathered before it are kept and still count as success.
bool readTiffHeaders(ByteView d, std::vector<HeaderInfo>& pages) {
  tiff_pvt::Stream stream;
  stream.data = d.data();
  stream.size = d.size();
  TIFF* t = tiff_pvt::open(stream, "r");
  if (!t) return false;
  tiff_pvt::TiffCloser closer{t};
  do {
    HeaderInfo h;
    uint32_t w = 0, ht = 0;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &ht) || !w || !ht)
      return !pages.empty();
    h.width = w;
    h.height = ht;
    // decodeTiff can take this offset in its options and go straight to the page, without walking
    // the chain again.
    h.directoryOffset = TIFFCurrentDirOffset(t);
    float xres = 0, yres = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres) && TIFFGetField(t, TIFFTAG_YRESOLUTION, &yres) &&
        xres > 0 && yres > 0 && unit != RESUNIT_NONE) {
      const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
      h.dpiX = xres * perInch;
      h.dpiY = yres * perInch;
    }
    uint16_t orientation = 1;
    if (TIFFGetField(t, TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 && orientation <= 8)
      h.orientation = uint8_t(orientation);
    pages.push_back(h);
  } while (pages.size() < 10000 && TIFFReadDirectory(t));
  return !pages.empty();
}

}  // namespace codecs
