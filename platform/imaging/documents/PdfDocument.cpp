#include "imaging/documents/PdfDocument.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

#include "codecs/ChildProcess.h"
#include "imaging/Drawing.h"
#include "support/DecodedBytes.h"

namespace imaging::documents {

struct PdfDocument::Pages {
  std::unique_ptr<poppler::document> document;
  std::vector<std::unique_ptr<poppler::page>> pages;
};

namespace {

// poppler reports damaged input on standard error; the representation
// answers nil instead, so its messages are dropped.
void quietPoppler() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

bool quarterTurned(const poppler::page& page) {
  const auto o = page.orientation();
  return o == poppler::page::landscape || o == poppler::page::seascape;
}

std::atomic<int64_t> gRenderLimitMs{20'000};

// A page box that fits the 32-bit coordinates of Core Graphics and converts
// to whole pixels: a box of infinite or astronomical size (the numbers of a
// damaged file) makes the document unreadable, as an empty box does. No real
// page comes near ten million points (some 3.5 km).
bool usableBox(double x, double y, double w, double h) {
  constexpr double kLargest = 1e7;
  for (double v : {x, y, w, h})
    if (!std::isfinite(v) || std::fabs(v) > kLargest) return false;
  return true;
}

}  // namespace

std::chrono::milliseconds pdfRenderTimeLimit() {
  return std::chrono::milliseconds(gRenderLimitMs.load());
}

void setPdfRenderTimeLimit(std::chrono::milliseconds limit) {
  gRenderLimitMs.store(std::max<int64_t>(1, limit.count()));
}

PdfDocument::~PdfDocument() = default;

std::unique_ptr<PdfDocument> PdfDocument::open(std::string_view bytes) {
  if (bytes.size() < 8 || bytes.size() > size_t(INT_MAX)) return nullptr;
  quietPoppler();
  auto pages = std::make_unique<Pages>();
  pages->document.reset(poppler::document::load_from_raw_data(bytes.data(), int(bytes.size())));
  if (!pages->document || pages->document->is_locked()) return nullptr;
  const int count = pages->document->pages();
  if (count <= 0) return nullptr;
  std::unique_ptr<PdfDocument> doc(new PdfDocument);
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<poppler::page> page(pages->document->create_page(i));
    if (!page) return nullptr;
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    double w = box.width(), h = box.height();
    if (!(w > 0 && h > 0) || !usableBox(box.x(), box.y(), w, h)) return nullptr;
    if (quarterTurned(*page)) std::swap(w, h);
    doc->pages_.push_back(NSMakeRect(CGFloat(box.x()), CGFloat(box.y()), CGFloat(w), CGFloat(h)));
    pages->pages.push_back(std::move(page));
  }
  doc->pages_impl_ = std::move(pages);
  return doc;
}

NSRect PdfDocument::pageBounds(int page) const {
  return page >= 0 && page < pageCount() ? pages_[size_t(page)] : NSZeroRect;
}

NSRef<NSBitmapImageRep> PdfDocument::render(int page, const VisibleSlice& slice) const {
  if (page < 0 || page >= pageCount() || !slice.w || !slice.h) return {};
  const NSRect bounds = pages_[size_t(page)];
  const double xres = 72.0 * slice.fullW / double(bounds.size.width);
  const double yres = 72.0 * slice.fullH / double(bounds.size.height);
  const size_t w = slice.w, h = slice.h;
  // Two renderings and the bitmap they make.
  if (!support::reserveDecodedBytes(uint64_t(w) * h * 4 * 3)) return {};
  NSRef<NSBitmapImageRep> bitmap = renderingBitmap(w, h);
  if (!bitmap) return {};
  const size_t outRow = size_t(bitmap->bytesPerRow());
  // poppler has no way to stop a rendering, and a page of a few kilobytes
  // can take minutes: it is rendered in a child process that is killed at
  // the time limit, into memory shared with it.
  codecs::SharedMemory shared(outRow * h);
  if (!shared.data()) return {};
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    if (!codecs::dieWithParent(parent)) ::_exit(1);
    ::_exit(renderInto(page, slice, xres, yres, shared.data(), outRow) ? 0 : 1);
  }
  if (codecs::waitForChild(pid, pdfRenderTimeLimit()) != codecs::ChildEnd::exitedZero) return {};
  unsigned char* pixels = pixelsToFill(bitmap.get());
  if (!pixels) return {};
  std::memcpy(pixels, shared.data(), outRow * h);
  return bitmap;
}

bool PdfDocument::renderInto(int page, const VisibleSlice& slice, double xres, double yres,
                             unsigned char* out, size_t outRow) const {
  const size_t w = slice.w, h = slice.h;
  // poppler always paints the paper opaque. A page painted on black gives
  // the premultiplied colours; the same page on white tells how much of the
  // paper shows through, which is 1 - alpha.
  const auto onPaper = [&](poppler::argb paper) {
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_paper_color(paper);
    return renderer.render_page(pages_impl_->pages[size_t(page)].get(), xres, yres, int(slice.x),
                                int(slice.y), int(w), int(h));
  };
  const poppler::image black = onPaper(0xFF000000), white = onPaper(0xFFFFFFFF);
  const auto usable = [&](const poppler::image& image) {
    return image.is_valid() && image.format() == poppler::image::format_argb32 &&
           size_t(image.width()) >= w && size_t(image.height()) >= h;
  };
  if (!usable(black) || !usable(white)) return false;
  // ARGB32 is a native-endian word per pixel; the bitmap wants R, G, B, A
  // bytes, premultiplied.
  for (size_t y = 0; y < h; ++y) {
    const char* onBlack = black.const_data() + y * size_t(black.bytes_per_row());
    const char* onWhite = white.const_data() + y * size_t(white.bytes_per_row());
    unsigned char* dst = out + y * outRow;
    for (size_t x = 0; x < w; ++x) {
      uint32_t b, wh;
      std::memcpy(&b, onBlack + 4 * x, 4);
      std::memcpy(&wh, onWhite + 4 * x, 4);
      int shows = 0;  // how much paper shows, the most of any channel
      for (int shift : {16, 8, 0})
        shows = std::max(shows, int((wh >> shift) & 0xFF) - int((b >> shift) & 0xFF));
      const int alpha = 255 - shows;
      dst[4 * x + 0] = uint8_t(std::min(alpha, int((b >> 16) & 0xFF)));
      dst[4 * x + 1] = uint8_t(std::min(alpha, int((b >> 8) & 0xFF)));
      dst[4 * x + 2] = uint8_t(std::min(alpha, int(b & 0xFF)));
      dst[4 * x + 3] = uint8_t(alpha);
    }
  }
  return true;
}

}  // namespace imaging::documents
