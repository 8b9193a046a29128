#include "imaging/documents/PdfDocument.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <climits>
#include <cstring>
#include <mutex>

#include "imaging/Drawing.h"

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

}  // namespace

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
    if (!(w > 0 && h > 0)) return nullptr;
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

NSRef<NSBitmapImageRep> PdfDocument::render(int page, size_t w, size_t h) const {
  if (page < 0 || page >= pageCount() || !w || !h) return {};
  const NSRect bounds = pages_[size_t(page)];
  poppler::page_renderer renderer;
  renderer.set_render_hint(poppler::page_renderer::antialiasing);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
  renderer.set_image_format(poppler::image::format_argb32);
  renderer.set_paper_color(0x00000000);  // a page paints only what it draws
  const double xres = 72.0 * double(w) / double(bounds.size.width);
  const double yres = 72.0 * double(h) / double(bounds.size.height);
  poppler::image image =
      renderer.render_page(pages_impl_->pages[size_t(page)].get(), xres, yres, 0, 0, int(w), int(h));
  if (!image.is_valid() || image.format() != poppler::image::format_argb32) return {};
  NSRef<NSBitmapImageRep> bitmap = renderingBitmap(w, h);
  if (!bitmap) return {};
  unsigned char* out = bitmap->bitmapData();
  const size_t outRow = size_t(bitmap->bytesPerRow());
  const size_t rows = std::min(h, size_t(image.height())), cols = std::min(w, size_t(image.width()));
  // poppler's ARGB32 is a native-endian word per pixel with premultiplied
  // alpha; the bitmap wants R, G, B, A bytes, premultiplied too.
  for (size_t y = 0; y < rows; ++y) {
    const char* row = image.const_data() + y * size_t(image.bytes_per_row());
    unsigned char* dst = out + y * outRow;
    for (size_t x = 0; x < cols; ++x) {
      uint32_t argb;
      std::memcpy(&argb, row + 4 * x, 4);
      dst[4 * x + 0] = uint8_t(argb >> 16);
      dst[4 * x + 1] = uint8_t(argb >> 8);
      dst[4 * x + 2] = uint8_t(argb);
      dst[4 * x + 3] = uint8_t(argb >> 24);
    }
  }
  return bitmap;
}

}  // namespace imaging::documents
