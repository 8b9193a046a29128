// GIF on giflib (reading), and on libimagequant with our own remap and
// writer (writing).
#pragma once

#include "codecs/Bitmap.h"
#include "codecs/ImageHeader.h"

namespace codecs {

// Frame `options.frame` of a GIF as 8-bit RGBA of the logical screen, with
// the frames before it composited under their disposal methods; transparent
// pixels are 0, 0, 0, 0. `meta` counts the frames, gives every frame's delay
// in seconds and the NETSCAPE loop count (0 loops forever; 1 when the file
// has none). unsupported for a frame past the last.
Result decodeGif(ByteView data, Bitmap& out, const DecodeOptions& options = {});

// What a decode of frame n leaves for the decode of a later frame of the
// same data (DecodeOptions::gifProgress): the screen after frame n, the
// disposal still to apply and where the next record starts. Stepping
// through an animation then composites each frame once, not every frame
// before it again. Empty (frame == kNone) until a decode fills it.
struct GifProgress {
  static constexpr uint32_t kNone = UINT32_MAX;
  uint32_t frame = kNone;
  size_t nextRecord = 0;
  std::vector<uint8_t> canvas, saved;
  int lastDisposal = 0;
  int lastLeft = 0, lastTop = 0, lastWidth = 0, lastHeight = 0;
  Metadata meta;  // of the whole file, as the first decode counted it
};

struct GifOptions {
  // Error diffusion (7/16 strength, serpentine) when reducing to the
  // palette, and an ordered dither of partial transparency (else the
  // nearest palette entry, and a cut at half opacity).
  bool dither = true;
  ByteView rgbColorTable;  // packed R G B bytes, at most 256 colours: the palette to use
};

// One frame, palette found by libimagequant (or the given table), pixels
// mapped to it by our own remap (codecs/gif/PaletteRemap.h); pixels
// the transparency cut (dithered or at half opacity) leaves transparent
// become the transparent index.
Result encodeGif(const Bitmap& image, Bytes& out, const GifOptions& options = {});

// The logical screen size; false when it is unreadable.
bool readGifHeader(ByteView data, HeaderInfo& out);

}  // namespace codecs
