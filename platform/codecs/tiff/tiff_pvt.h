// What the TIFF reader and writer share: a memory stream for
// TIFFClientOpenExt and error hooks that record instead of printing.
#pragma once

#include <tiffio.h>

#include <cstdarg>
#include <string>

#include "codecs/Bitmap.h"

namespace codecs::tiff_pvt {

struct Stream {
  const uint8_t* data = nullptr;  // reading: the file
  size_t size = 0;
  Bytes* out = nullptr;  // writing: the file so far
  size_t pos = 0;
  bool failed = false;   // a write could not get memory
  bool refused = false;  // a write would have passed the decoded-byte limit
  std::string error;     // libtiff's first error
};

// Opens `stream` with libtiff ("r" or "w"); null on failure, with the reason
// in stream.error.
TIFF* open(Stream& stream, const char* mode);

// The Cocoa number of a TIFF compression tag value, or the value itself.
uint16_t cocoaCompression(uint16_t tiffCompression);

struct TiffCloser {
  TIFF* t;
  ~TiffCloser() {
    if (t) TIFFClose(t);
  }
};

}  // namespace codecs::tiff_pvt
