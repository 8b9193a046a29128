// The rendering helper: paints one part of one PDF page for the platform
// library, which starts it for each rendering, waits for it up to a time
// limit and kills it past that (poppler has no way to stop). As a program
// of its own it starts with a fresh process: nothing of the caller's
// threads (their locks above all) comes with it, as it would with a fork
// alone.
//
//   qrx_render pdf PAGE FULL_W FULL_H X Y W H ROW_BYTES
//
// Descriptor 3 holds the document's bytes, descriptor 4 the memory the
// rows go into (zeroed, at least H * ROW_BYTES). Exit status 0 when the
// rows are painted.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include "imaging/documents/PdfRendering.h"

namespace {

using imaging::documents::PageArea;
using imaging::documents::PageBox;

template <class T>
bool parse(const char* text, T& out) {
  const char* end = text + std::strlen(text);
  const auto [at, error] = std::from_chars(text, end, out);
  return error == std::errc() && at == end;
}

// The whole of descriptor `fd`, mapped; null when it cannot be.
unsigned char* mapped(int fd, int protection, size_t& bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size <= 0) return nullptr;
  bytes = size_t(info.st_size);
  void* p = ::mmap(nullptr, bytes, protection, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
}

int renderPdf(char** argv) {
  int page = 0;
  PageArea area;
  size_t outRow = 0;
  if (!parse(argv[0], page) || !parse(argv[1], area.fullW) || !parse(argv[2], area.fullH) ||
      !parse(argv[3], area.x) || !parse(argv[4], area.y) || !parse(argv[5], area.w) ||
      !parse(argv[6], area.h) || !parse(argv[7], outRow))
    return 2;
  size_t inBytes = 0, outBytes = 0;
  const unsigned char* in = mapped(3, PROT_READ, inBytes);
  unsigned char* out = mapped(4, PROT_READ | PROT_WRITE, outBytes);
  if (!in || !out || area.w == 0 || area.h == 0 || outRow / 4 < area.w || outBytes / outRow < area.h)
    return 2;
  const imaging::documents::Poppler* lib = imaging::documents::poppler();
  if (!lib) return 3;
  std::vector<PageBox> pages;
  const auto document =
      imaging::documents::readPdf(*lib, {reinterpret_cast<const char*>(in), inBytes}, pages);
  if (!document || page < 0 || size_t(page) >= pages.size()) return 1;
  return imaging::documents::renderPdfPage(*lib, document.get(), page, pages[size_t(page)], area, out, outRow)
             ? 0
             : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 2;
  if (argc == 10 && std::string_view(argv[1]) == "pdf") status = renderPdf(argv + 2);
  // Straight out: the process ends now, and a leak check at exit (the
  // sanitizer builds) would count what poppler keeps for its life.
  ::_exit(status);
}
