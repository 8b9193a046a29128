// A reader for QuickDraw pictures, version 2, made of bitmaps: the frame,
// the extended header's resolution, and the PackBitsRect, PackBitsRgn,
// DirectBitsRect, DirectBitsRgn, BitsRect and BitsRgn opcodes with the
// state and comment opcodes around them. Anything else is refused.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace imaging::documents {

enum class PictResult { ok, notPict, truncated, unsupportedOpcode, badBitmap, tooLarge };
const char* toString(PictResult r);

struct PictImage {
  // The frame in points (72 per inch), QuickDraw's y running down.
  int16_t top = 0, left = 0, bottom = 0, right = 0;
  // Pixels of the picture's own space (the frame at the picture's
  // resolution): RGBA, 8 bits each, rows from the top, unpainted pixels
  // transparent.
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Whether the bytes start as a version 2 picture (at 0, or after a 512-byte
// file header).
bool looksLikePict2(std::string_view bytes);

PictResult readPict(std::string_view bytes, PictImage& out);

}  // namespace imaging::documents
