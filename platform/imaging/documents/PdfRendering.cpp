#include "imaging/documents/PdfRendering.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "codecs/ChildProcess.h"

namespace imaging::documents {

namespace {

using PageRef = std::unique_ptr<PopplerPage, PopplerRelease<&Poppler::g_object_unref>>;
using SurfaceRef = std::unique_ptr<cairo_surface_t, PopplerRelease<&Poppler::cairo_surface_destroy>>;
using ContextRef = std::unique_ptr<cairo_t, PopplerRelease<&Poppler::cairo_destroy>>;

// poppler reports damaged input as GLib messages of its domain; the
// representation answers nil instead, so they are dropped (even when
// G_MESSAGES_DEBUG asks for them). Its warnings still show.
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

PopplerDocumentRef readPdf(const Poppler& lib, std::string_view bytes, std::vector<PageBox>& pages) {
  if (bytes.size() > size_t(INT_MAX)) return nullptr;
  quietPoppler(lib);
  GBytes* data = lib.g_bytes_new_static(bytes.data(), bytes.size());
  GError* error = nullptr;
  // No password: a document that needs one is refused.
  PopplerDocumentRef document(lib.poppler_document_new_from_bytes(data, nullptr, &error));
  lib.g_bytes_unref(data);  // the document holds its own reference
  if (error) lib.g_error_free(error);
  if (!document) return nullptr;
  const int count = lib.poppler_document_get_n_pages(document.get());
  if (count <= 0) return nullptr;
  pages.clear();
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
    pages.push_back({crop.x1, crop.y1, w, h});
  }
  return document;
}

std::vector<std::string> pdfRenderArguments(int page, const PageArea& area, size_t outRow) {
  using codecs::programArgument;
  return {programArgument(page),   programArgument(area.fullW), programArgument(area.fullH),
          programArgument(area.x), programArgument(area.y),     programArgument(area.w),
          programArgument(area.h), programArgument(outRow)};
}

bool parsePdfRenderArguments(std::span<char* const> args, int& page, PageArea& area, size_t& outRow) {
  using codecs::readProgramArgument;
  return args.size() == 8 && readProgramArgument(args[0], page) && readProgramArgument(args[1], area.fullW) &&
         readProgramArgument(args[2], area.fullH) && readProgramArgument(args[3], area.x) &&
         readProgramArgument(args[4], area.y) && readProgramArgument(args[5], area.w) &&
         readProgramArgument(args[6], area.h) && readProgramArgument(args[7], outRow);
}

bool renderPdfPage(const Poppler& lib, PopplerDocument* document, int page, const PageBox& box,
                   const PageArea& area, unsigned char* out, size_t outRow) {
  const PageRef shown(lib.poppler_document_get_page(document, page));
  if (!shown || outRow > size_t(INT_MAX) || !(box.w > 0 && box.h > 0)) return false;
  const double scaleX = area.fullW / box.w, scaleY = area.fullH / box.h;
  // Cairo's image surfaces are at most this many pixels a side: a larger
  // area is drawn in tiles of the same memory.
  constexpr size_t kTile = 32767;
  for (size_t ty = 0; ty < area.h; ty += kTile) {
    for (size_t tx = 0; tx < area.w; tx += kTile) {
      const SurfaceRef surface(lib.cairo_image_surface_create_for_data(
          out + ty * outRow + tx * 4, CAIRO_FORMAT_ARGB32, int(std::min(kTile, area.w - tx)),
          int(std::min(kTile, area.h - ty)), int(outRow)));
      if (lib.cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return false;
      {
        const ContextRef cairo(lib.cairo_create(surface.get()));
        lib.cairo_translate(cairo.get(), -double(area.x + tx), -double(area.y + ty));
        lib.cairo_scale(cairo.get(), scaleX, scaleY);
        lib.poppler_page_render(shown.get(), cairo.get());
        if (lib.cairo_status(cairo.get()) != CAIRO_STATUS_SUCCESS) return false;
      }
      lib.cairo_surface_flush(surface.get());
    }
  }
  argbWordsToRgba(out, outRow, area.w, area.h);
  return true;
}

}  // namespace imaging::documents
