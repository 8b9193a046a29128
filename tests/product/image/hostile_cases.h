// The table of hostile files: how each reaches the plugin and what it may
// cost. The runner (hostile_case.cpp) and the test read the same rows.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "hostile_files.h"

namespace hostile {

enum class How {
  data,    // imageWithData, then PNGRepresentation
  path,    // imageWithContentsOfPath of a folder entry the case makes
  frames,  // imageWithData, every frame stepped to with NSImageCurrentFrame, then PNG
  atOnce,  // `count` images from data encoded by the threaded form at once
};

struct Case {
  const char* name;
  How how;
  Bytes (*make)();
  std::string (*place)(const std::string& folder) = nullptr;
  int count = 0;
  bool documents = false;  // PDF and EPS: rendered, with a longer budget
  // The decoded-byte limit the test runs it under: below the share, or
  // where a fault showed, between what the decode takes and what the
  // encoding would.
  const char* limit = "128M";
};

inline std::string symlinkToZero(const std::string& folder) {
  const std::string path = folder + "/zero.png";
  return symlink("/dev/zero", path.c_str()) == 0 ? path : std::string();
}
inline std::string fifo(const std::string& folder) {
  const std::string path = folder + "/fifo.png";
  return mkfifo(path.c_str(), 0600) == 0 ? path : std::string();
}
// 3 GB that take no disk: a PNG signature, then a hole.
inline std::string sparse(const std::string& folder) {
  const std::string path = folder + "/sparse.png";
  {
    std::ofstream out(path, std::ios::binary);
    out.write("\x89PNG\r\n\x1A\n", 8);
  }
  return truncate(path.c_str(), off_t(3) << 30) == 0 ? path : std::string();
}

// A kept fuzz input, read from the source tree.
inline Bytes keptInput(const char* name) {
  std::ifstream in(std::string(QRX_SOURCE_DIR) + "/tests/data/fuzz/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline const Case kCases[] = {
    {"tiff_huge_tile", How::data, tiffHugeTile},
    {"png_huge_chunk", How::data, pngHugeChunk},
    {"pict_stretched", How::data, [] { return pictStretched(10000, 1000); }},
    {"pict_missing_rows", How::data, [] { return pictMissingRows(10000); }},
    // Its canvas fits the limit but not again as the bitmap it is copied
    // into: refused before the copy is taken.
    {"pict_canvas_copy", How::data, [] { return pictStretched(9000, 1); }, nullptr, 0, false, "400M"},
    {"tiff_many_pages", How::data, [] { return tiffManyPages(100000); }},
    {"gif_many_frames", How::frames, [] { return gifManyFrames(100, 10000); }, nullptr, 10000},
    {"pdf_many_paths", How::data, [] { return pdfManyPaths(2'000'000); }, nullptr, 0, true},
    {"eps_loop", How::data, epsLoop, nullptr, 0, true},
    {"eps_memory", How::data, epsMemory, nullptr, 0, true},
    {"path_dev_zero", How::path, nullptr, symlinkToZero},
    {"path_fifo", How::path, nullptr, fifo},
    {"path_sparse", How::path, nullptr, sparse},
    {"tiff_float_rgba", How::data, [] { return tiffFloatRgba(10000); }},
    // Decodes within the limit (400 MB) but cannot be encoded within it:
    // refused before the encoding takes its memory.
    {"tiff_float_rgba_encode", How::data, [] { return tiffFloatRgba(5000); }, nullptr, 0, false, "1G"},
    {"pdf_huge_page", How::data, [] { return pdfHugePage(30000); }, nullptr, 0, true},
    {"eps_huge_box", How::data, [] { return epsHugeBox(30000); }, nullptr, 0, true},
    {"bmp_rle", How::data, [] { return bmpRle(10000, 10000); }},
    // 769 bytes of HEIF on which libheif's decode takes 3 GB and 15-30 s.
    {"heif_runaway_decode", How::data,
     [] { return keptInput("image_init_fuzzer/heif-tile-decodes-for-seconds-1.heic"); }},
    {"png_at_once", How::atOnce, [] { return pngBlack(3000); }, nullptr, 4},
    {"png_large_at_once", How::atOnce, [] { return pngBlack(10000); }, nullptr, 4},
};

inline const Case* find(std::string_view name) {
  for (const Case& c : kCases)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace hostile
