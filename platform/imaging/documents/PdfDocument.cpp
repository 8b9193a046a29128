#include "imaging/documents/PdfDocument.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

#include "codecs/ChildProcess.h"
#include "imaging/Drawing.h"
#include "imaging/documents/PopplerLibrary.h"
#include "support/DecodedBytes.h"

namespace imaging::documents {

namespace {

// Releases a GObject, a Cairo surface or a Cairo context through the
// library's table.
template <auto Function>
struct Release {
  template <class T>
  void operator()(T* object) const {
    (poppler()->*Function)(object);
  }
};
using DocumentRef = std::unique_ptr<PopplerDocument, Release<&Poppler::g_object_unref>>;
using PageRef = std::unique_ptr<PopplerPage, Release<&Poppler::g_object_unref>>;
using SurfaceRef = std::unique_ptr<cairo_surface_t, Release<&Poppler::cairo_surface_destroy>>;
using ContextRef = std::unique_ptr<cairo_t, Release<&Poppler::cairo_destroy>>;

// Every call into poppler or GLib outside a rendering child holds this
// lock, and so does fork(): a child then never starts with a lock of
// poppler's, GLib's or GObject's taken by a thread it does not have (another
// document being opened or closed). Rendering itself (Cairo, fonts) runs
// only in children, so no thread of this process holds the locks it takes.
std::mutex& popplerCalls() {
  static std::mutex calls;
  return calls;
}

std::atomic<int64_t> gRenderLimitMs{20'000};

// poppler reports damaged input as GLib messages of its domain; the
// representation answers nil instead, so they are dropped (even when
// G_MESSAGES_DEBUG asks for them). Its warnings still show. The caller holds
// popplerCalls().
void quietPoppler(const Poppler& lib) {
  static bool quiet = false;
  if (quiet) return;
  lib.g_log_set_handler(
      "Poppler", GLogLevelFlags(G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG | G_LOG_LEVEL_MESSAGE),
      [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  quiet = true;
}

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

// The document and its pages' bounds; null for what cannot be read. The
// caller holds popplerCalls().
DocumentRef readDocument(const Poppler& lib, std::string_view bytes, std::vector<NSRect>& pages) {
  quietPoppler(lib);
  GBytes* data = lib.g_bytes_new_static(bytes.data(), bytes.size());
  GError* error = nullptr;
  // No password: a document that needs one is refused.
  DocumentRef document(lib.poppler_document_new_from_bytes(data, nullptr, &error));
  lib.g_bytes_unref(data);  // the document holds its own reference
  if (error) lib.g_error_free(error);
  if (!document) return nullptr;
  const int count = lib.poppler_document_get_n_pages(document.get());
  if (count <= 0) return nullptr;
  pages.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const PageRef page(lib.poppler_document_get_page(document.get(), i));
    if (!page) return nullptr;
    PopplerRectangle crop{};
    lib.poppler_page_get_crop_box(page.get(), &crop);
    // The crop box's size, turned as the page shows.
    double w = 0, h = 0;
    lib.poppler_page_get_size(page.get(), &w, &h);
    if (!(w > 0 && h > 0) || !usableBox(crop.x1, crop.y1, w, h)) return nullptr;
    pages.push_back(NSMakeRect(CGFloat(crop.x1), CGFloat(crop.y1), CGFloat(w), CGFloat(h)));
  }
  return document;
}

// Cairo's ARGB32 is a native-endian word per pixel, premultiplied; the
// bitmap wants R, G, B, A bytes, premultiplied. In place, row by row; on a
// little-endian machine that is a swap of red and blue within the word.
void argbWordsToRgba(unsigned char* rows, size_t rowBytes, size_t w, size_t h) {
  for (size_t y = 0; y < h; ++y) {
    unsigned char* p = rows + y * rowBytes;
    for (size_t x = 0; x < w; ++x, p += 4) {
      uint32_t argb;
      std::memcpy(&argb, p, 4);
      if constexpr (std::endian::native == std::endian::little) {
        const uint32_t rgba = (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
        std::memcpy(p, &rgba, 4);
      } else {
        p[0] = uint8_t(argb >> 16);
        p[1] = uint8_t(argb >> 8);
        p[2] = uint8_t(argb);
        p[3] = uint8_t(argb >> 24);
      }
    }
  }
}

}  // namespace

struct PdfDocument::Document {
  DocumentRef poppler;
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
  std::vector<NSRect> pages;
  {
    // Loading the library runs GLib's initialisers: under the lock too.
    std::lock_guard lock(popplerCalls());
    const Poppler* lib = poppler();
    if (lib) document->poppler = readDocument(*lib, bytes, pages);
  }
  if (!document->poppler) return nullptr;
  std::unique_ptr<PdfDocument> doc(new PdfDocument);
  doc->document_ = std::move(document);
  doc->pages_ = std::move(pages);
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
  // can take minutes: it is rendered in a child process that is killed at
  // the time limit, into memory shared with it (zeroed: transparent).
  codecs::SharedMemory shared(outRow * h);
  if (!shared.data()) return {};
  const pid_t parent = ::getpid();
  pid_t pid;
  {
    std::lock_guard lock(popplerCalls());
    pid = ::fork();
  }
  if (pid < 0) return {};
  if (pid == 0) {
    if (!codecs::dieWithParent(parent)) ::_exit(1);
    ::_exit(renderInto(page, slice, shared.data(), outRow) ? 0 : 1);
  }
  if (codecs::waitForChild(pid, pdfRenderTimeLimit()) != codecs::ChildEnd::exitedZero) return {};
  unsigned char* pixels = pixelsToFill(bitmap.get());
  if (!pixels) return {};
  std::memcpy(pixels, shared.data(), outRow * h);
  return bitmap;
}

bool PdfDocument::renderInto(int page, const VisibleSlice& slice, unsigned char* out, size_t outRow) const {
  const Poppler& lib = *poppler();
  const PageRef shown(lib.poppler_document_get_page(document_->poppler.get(), page));
  if (!shown || outRow > size_t(INT_MAX)) return false;
  const NSRect bounds = pages_[size_t(page)];
  const double scaleX = slice.fullW / double(bounds.size.width);
  const double scaleY = slice.fullH / double(bounds.size.height);
  // Cairo's image surfaces are at most this many pixels a side: a larger
  // slice is drawn in tiles of the same memory.
  constexpr size_t kTile = 32767;
  for (size_t ty = 0; ty < slice.h; ty += kTile) {
    for (size_t tx = 0; tx < slice.w; tx += kTile) {
      const SurfaceRef surface(lib.cairo_image_surface_create_for_data(
          out + ty * outRow + tx * 4, CAIRO_FORMAT_ARGB32, int(std::min(kTile, slice.w - tx)),
          int(std::min(kTile, slice.h - ty)), int(outRow)));
      if (lib.cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
      {
        const ContextRef cairo(lib.cairo_create(surface.get()));
        lib.cairo_translate(cairo.get(), -double(slice.x + tx), -double(slice.y + ty));
        lib.cairo_scale(cairo.get(), scaleX, scaleY);
        lib.poppler_page_render(shown.get(), cairo.get());
        if (lib.cairo_status(cairo.get()) != CAIRO_STATUS_SUCCESS) return false;
      }
      lib.cairo_surface_flush(surface.get());
    }
  }
  argbWordsToRgba(out, outRow, slice.w, slice.h);
  return true;
}

}  // namespace imaging::documents
