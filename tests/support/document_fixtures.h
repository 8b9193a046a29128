// Documents made in the tests: PDFs (pdf_fixtures.h), EPS programs,
// QuickDraw pictures.
#pragma once

#include <Foundation/NSData.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging_fixtures.h"
#include "pdf_fixtures.h"

namespace documents::test {

using imaging::test::canvas;
using imaging::test::drawInto;
using imaging::test::near;
using imaging::test::pixel;
using imaging::test::RGBA;

// The colours the documents paint, and nothing painted.
inline constexpr RGBA kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255};
inline constexpr RGBA kClear = {0, 0, 0, 0};

// An EPS program with "%%BoundingBox: llx lly urx ury" whose box shows red
// over blue; `body` replaces the drawing when given.
std::string makeEps(int llx, int lly, int urx, int ury, const std::string& body = {});
// The same program in a DOS EPS binary file (with a dummy preview).
std::string dosEps(const std::string& postscript);

// QuickDraw pictures, version 2, built opcode by opcode.
class PictWriter {
 public:
  // frame: top, left, bottom, right; with the 512-byte file header or not.
  PictWriter(int16_t top, int16_t left, int16_t bottom, int16_t right, bool fileHeader = true);
  PictWriter& u8(uint8_t v);
  PictWriter& u16(uint16_t v);
  PictWriter& u32(uint32_t v);
  PictWriter& rect(int16_t top, int16_t left, int16_t bottom, int16_t right);
  PictWriter& bytes(const std::vector<uint8_t>& b);
  PictWriter& headerOp(int16_t top, int16_t left, int16_t bottom, int16_t right, uint32_t dpi);
  // A DirectBitsRect of 32-bit pixels (rows of RGB, top first), each row
  // packed by component with PackBits literals, placed at its bounds.
  PictWriter& directBits(int16_t top, int16_t left, const std::vector<std::vector<RGBA>>& rows);
  // A PackBitsRect of 8-bit indices with the palette, rows packed as runs.
  PictWriter& indexedBits(int16_t top, int16_t left, const std::vector<RGBA>& palette,
                          const std::vector<std::vector<uint8_t>>& rows);
  std::string finish();  // adds OpEndPic

 private:
  void pad();
  std::string out_;
  size_t start_;
};

NSData* dataOf(const std::string& bytes);  // autoreleased

}  // namespace documents::test
