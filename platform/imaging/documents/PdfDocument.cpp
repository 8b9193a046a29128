#include "imaging/documents/PdfDocument.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "codecs/ChildProcess.h"
#include "imaging/Drawing.h"
#include "imaging/documents/PdfRendering.h"
#include "support/DecodedBytes.h"

namespace imaging::documents {

namespace {

// Every call into poppler or GLib in this process holds this lock: a
// document is opened and closed here, under it, and rendered only by the
// helper program.
std::mutex& popplerCalls() {
  static std::mutex calls;
  return calls;
}

std::atomic<int64_t> gRenderLimitMs{20'000};

}  // namespace

struct PdfDocument::Document {
  PopplerDocumentRef poppler;
  std::string_view bytes;
};

std::chrono::milliseconds pdfRenderTimeLimit() {
  return std::chrono::milliseconds(gRenderLimitMs.load());
}

void setPdfRenderTimeLimit(std::chrono::milliseconds limit) {
  gRenderLimitMs.store(std::max<int64_t>(1, limit.count()));
}

PdfDocument::~PdfDocument() {
  std::lock_guard lock(popplerCalls());
  document_.reset();
}

std::unique_ptr<PdfDocument> PdfDocument::open(std::string_view bytes) {
  if (bytes.size() < 8 || bytes.size() > size_t(INT_MAX)) return nullptr;
  auto document = std::make_unique<Document>();
  document->bytes = bytes;
  std::vector<PageBox> boxes;
  {
    // Loading the library runs GLib's initialisers: under the lock too.
    std::lock_guard lock(popplerCalls());
    const Poppler* lib = poppler();
    if (lib) document->poppler = readPdf(*lib, bytes, boxes);
  }
  if (!document->poppler) return nullptr;
  std::unique_ptr<PdfDocument> doc(new PdfDocument);
  doc->document_ = std::move(document);
  for (const PageBox& box : boxes)
    doc->pages_.push_back(NSMakeRect(CGFloat(box.x), CGFloat(box.y), CGFloat(box.w), CGFloat(box.h)));
  return doc;
}

NSRect PdfDocument::pageBounds(int page) const {
  return page >= 0 && page < pageCount() ? pages_[size_t(page)] : NSZeroRect;
}

NSRef<NSBitmapImageRep> PdfDocument::render(int page, const VisibleSlice& slice) const {
  if (page < 0 || page >= pageCount() || !slice.w || !slice.h) return {};
  const size_t w = slice.w, h = slice.h;
  // The rendering and the bitmap it becomes.
  if (!support::reserveDecodedBytes(uint64_t(w) * h * 4 * 2)) return {};
  NSRef<NSBitmapImageRep> bitmap = renderingBitmap(w, h);
  if (!bitmap) return {};
  const size_t outRow = size_t(bitmap->bytesPerRow());
  // poppler has no way to stop a rendering, and a page of a few kilobytes
  // can take minutes: the helper program renders it, and is killed at the
  // time limit. The document goes to it in a memory file; it paints into
  // memory shared with it (zeroed: transparent).
  codecs::SharedMemory shared(outRow * h);
  const PageArea area{slice.fullW, slice.fullH, slice.x, slice.y, w, h};
  if (codecs::runHelper("pdf", pdfRenderArguments(page, area, outRow), document_->bytes, shared,
                        pdfRenderTimeLimit()) != codecs::ChildEnd::exitedZero)
    return {};
  unsigned char* pixels = pixelsToFill(bitmap.get());
  if (!pixels) return {};
  std::memcpy(pixels, shared.data(), outRow * h);
  return bitmap;
}

}  // namespace imaging::documents
