// The readers of the formats the document representations draw themselves,
// and EXIF blocks, under libFuzzer. Built once per reader, QRX_FUZZ_READER
// naming it: pict_fuzzer, pdf_fuzzer, eps_header_fuzzer, exif_fuzzer.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSLog.h>

#include "codecs/Codecs.h"
#include "codecs/exif/Exif.h"
#include "imaging/documents/EpsHeader.h"
#include "imaging/documents/PdfDocument.h"
#include "imaging/documents/PdfRendering.h"
#include "imaging/documents/PictReader.h"

namespace {

// The numbers start at 1 because the preprocessor reads an undefined name in a condition as 0: a
// misspelt or absent reader then matches no branch and ends at the #error.
#define QRX_READER_pict 1
#define QRX_READER_pdf 2
#define QRX_READER_eps_header 3
#define QRX_READER_exif 4
#define QRX_CONCAT(a, b) a##b
// The extra level lets QRX_FUZZ_READER expand before ## joins it: pict becomes QRX_READER_pict,
// then 1.
#define QRX_READER(name) QRX_CONCAT(QRX_READER_, name)

void Read(std::string_view bytes) {
#if QRX_READER(QRX_FUZZ_READER) == QRX_READER_pict
  imaging::documents::PictImage image;
  if (imaging::documents::readPict(bytes, image) == imaging::documents::PictResult::ok &&
      image.rgba.size() != size_t(image.width) * image.height * 4)
    __builtin_trap();
#elif QRX_READER(QRX_FUZZ_READER) == QRX_READER_pdf
  using namespace imaging::documents;
  auto document = PdfDocument::open(bytes);
  if (!document) return;
  for (int page = 0; page < document->pageCount(); ++page) {
    const NSRect bounds = document->pageBounds(page);
    if (!(bounds.size.width >= 0) || !(bounds.size.height >= 0)) __builtin_trap();
  }
  // A small rendering of the first pages' corners: the painting code runs,
  // the run stays quick. In this process, as the rendering helper program
  // does it, so that the sanitizers watch it and a crash is this run's.
  std::vector<PageBox> pages;
  const PopplerDocumentRef pdf = readPdf(*poppler(), bytes, pages);
  if (!pdf || pages.size() != size_t(document->pageCount())) __builtin_trap();
  const PageArea corner{32, 32, 0, 0, 16, 16};
  for (int page = 0; page < int(pages.size()) && page < 2; ++page) {
    std::vector<unsigned char> rows(16 * 64);
    (void)renderPdfPage(*poppler(), pdf.get(), page, pages[size_t(page)], corner, rows.data(), 64);
  }
#elif QRX_READER(QRX_FUZZ_READER) == QRX_READER_eps_header
  imaging::documents::EpsHeader header;
  if (imaging::documents::looksLikeEps(bytes) && imaging::documents::readEpsHeader(bytes, header)) {
    const char* begin = bytes.data();
    if (header.postscript.data() < begin ||
        header.postscript.data() + header.postscript.size() > begin + bytes.size())
      __builtin_trap();
  }
#elif QRX_READER(QRX_FUZZ_READER) == QRX_READER_exif
  codecs::ExifTree tree;
  codecs::ByteView block(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (codecs::parseExif(block, tree) == codecs::Result::ok) {
    // What was read can be written back.
    codecs::Bytes written;
    (void)codecs::serializeExif(tree, written);
  }
#else
#error "QRX_FUZZ_READER names no reader"
#endif
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetLogToStandardError(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One pool per input, so autoreleased objects do not pile up over a long run.
  AutoreleasePoolScope pool;
  // The view copies nothing and no zero byte follows it, so readers must stop at its size.
  Read(std::string_view(reinterpret_cast<const char*>(data), size));
  platform::TakeLoggedMessages();
  return 0;
}
