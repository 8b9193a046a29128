// The decoding helper: decodes for the platform library what it does not
// decode in its own process, because the library doing it has no way to
// stop and no limit on what it takes (poppler painting a PDF page, libheif
// decoding a HEIF image). The platform starts it for each job, waits for it
// up to a time limit and kills it past that. As a program of its own it
// starts as a fresh process: nothing of the caller's threads (their locks
// above all) comes with it, as it would with a fork alone.
//
//   qrx_decode pdf PAGE FULL_W FULL_H X Y W H ROW_BYTES
//   qrx_decode heif JOB...   (codecs/heif/HeifChild.h)
//
// Descriptor 3 holds the file's bytes, descriptor 4 the memory the result
// goes into (zeroed). Exit status 0 when the job ran to its end (HEIF says
// how it went in its report).
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "codecs/ChildProcess.h"
#include "codecs/heif/HeifChild.h"
#include "imaging/documents/PdfRendering.h"

namespace {

using imaging::documents::PageArea;
using imaging::documents::PageBox;

// The whole of descriptor `fd`, mapped; null when it cannot be.
unsigned char* mapped(int fd, int protection, size_t& bytes) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size <= 0) return nullptr;
  bytes = size_t(info.st_size);
  void* p = ::mmap(nullptr, bytes, protection, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
}

// The job's file (descriptor 3) and the memory its result goes into (4).
struct JobFiles {
  size_t inBytes = 0, outBytes = 0;
  const unsigned char* in = mapped(3, PROT_READ, inBytes);
  unsigned char* out = mapped(4, PROT_READ | PROT_WRITE, outBytes);
  bool ok() const { return in && out; }
};

int renderPdf(std::span<char* const> args) {
  int page = 0;
  PageArea area;
  size_t outRow = 0;
  if (!imaging::documents::parsePdfRenderArguments(args, page, area, outRow)) return 2;
  const JobFiles files;
  if (!files.ok() || area.w == 0 || area.h == 0 || outRow / 4 < area.w || files.outBytes / outRow < area.h)
    return 2;
  const imaging::documents::Poppler* lib = imaging::documents::poppler();
  if (!lib) return 3;
  std::vector<PageBox> pages;
  const auto document =
      imaging::documents::readPdf(*lib, {reinterpret_cast<const char*>(files.in), files.inBytes}, pages);
  if (!document || page < 0 || size_t(page) >= pages.size()) return 1;
  return imaging::documents::renderPdfPage(*lib, document.get(), page, pages[size_t(page)], area, files.out,
                                           outRow)
             ? 0
             : 1;
}

int decodeHeif(std::span<char* const> args) {
  using namespace codecs::heif_pvt;
  ChildJob job;
  if (!parseChildArguments(args, job)) return 2;
  // Before anything of the file is read.
  if (!codecs::limitChildData(codecs::dataSegmentBytes(), childBudget(job))) return 2;
  const JobFiles files;
  if (!files.ok() || files.outBytes < kChildPixelsOffset ||
      (files.outBytes - kChildPixelsOffset) / job.bytesPerRow < job.height)
    return 2;
  auto* report = reinterpret_cast<ChildReport*>(files.out);
  decodeInChild({files.in, files.inBytes}, job, *report, files.out + kChildPixelsOffset);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 2;
  const std::span<char* const> args(argv, size_t(argc));
  if (argc >= 2 && std::string_view(argv[1]) == "pdf") status = renderPdf(args.subspan(2));
  if (argc >= 2 && std::string_view(argv[1]) == "heif") status = decodeHeif(args.subspan(2));
  // Straight out: the process ends now, and a leak check at exit (the
  // sanitizer builds) would count what the libraries keep for their life.
  ::_exit(status);
}
