// A PNG's image data (filtered scanlines, deflated) made on several
// threads as one standard zlib stream. The rows are cut into chunks of a
// fixed size; each chunk is filtered and deflated on its own, primed with
// the 32 KiB that precede it, and ends on a byte boundary with a full
// flush (the last one finishes the stream); the Adler-32 sums of the chunks
// are combined. Level 6 searches fewer match candidates in chunks of smooth
// photographic rows where a trial shows it costs nothing (see the source).
// Every PNG reader reads the result, it stays within a fraction of a
// percent of one deflate's size, and the bytes do not depend on the number
// of threads.
#pragma once

#include "codecs/Bitmap.h"
#include "codecs/FastConvert.h"

#include <functional>

namespace codecs::png_deflate {

struct Scanlines {
  const Bitmap* image = nullptr;  // meshed rows; 16-bit samples in host order
  size_t rowBytes = 0;            // bytes of one PNG row, without the filter byte
  unsigned bytesPerPixel = 1;     // the filters' byte distance (1 below 8 bits)
  bool swap16 = false;            // 16-bit samples go out big-endian
  bool filter = true;             // choose a filter per row; false writes them unfiltered
  // Leaves out the last sample of each pixel (an alpha that carries
  // nothing): the image's pixels have `samples` samples of
  // `bytesPerSample` bytes, the PNG's one fewer.
  bool dropLastSample = false;
  unsigned samples = 0, bytesPerSample = 1;
  // Set: makes each PNG row from the image's (8-bit layouts converted row
  // by row rather than copied whole first); the fields above then say
  // nothing of the image's rows.
  fast::RowFunction convertRow = nullptr;
};

// Called with each piece of the zlib stream, in order (the pieces make IDAT
// chunks); false stops the work.
using Sink = std::function<bool(ByteView)>;

// outOfMemory when a buffer or a zlib stream cannot be had, invalidArgument
// when the sink refuses a piece.
Result deflateScanlines(const Scanlines& rows, int level, unsigned threads, const Sink& sink);

}  // namespace codecs::png_deflate
