// poppler's side of reading a PDF: a document from bytes with its pages'
// boxes, and a part of a page painted into premultiplied RGBA rows. Plain
// data only, so that the rendering helper program (which has none of the
// platform's objects) and the platform library share it. The caller keeps
// one thread at a time in poppler and GLib.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/documents/PopplerLibrary.h"

namespace imaging::documents {

// Releases a GObject, a Cairo surface or a Cairo context through the
// library's table.
template <auto Function>
struct PopplerRelease {
  template <class T>
  void operator()(T* object) const {
    (poppler()->*Function)(object);
  }
};
using PopplerDocumentRef = std::unique_ptr<PopplerDocument, PopplerRelease<&Poppler::g_object_unref>>;

// A page's crop box in points, turned as the page shows.
struct PageBox {
  double x = 0, y = 0, w = 0, h = 0;
};

// The part of a page to paint: a rendering of the whole page would be
// `fullW` by `fullH` pixels; of that, `w` by `h` pixels from (`x`, `y`),
// rows from the top.
struct PageArea {
  double fullW = 0, fullH = 0;
  size_t x = 0, y = 0, w = 0, h = 0;
};

// The document read in place from `bytes` (which must outlive it) and its
// pages' boxes; null for what cannot be read, needs a password, has no
// pages or a page of unusable size.
PopplerDocumentRef readPdf(const Poppler& lib, std::string_view bytes, std::vector<PageBox>& pages);

// A rendering as arguments of the helper program (after its "pdf"), and
// back; false for arguments that are not one.
std::vector<std::string> pdfRenderArguments(int page, const PageArea& area, size_t outRow);
bool parsePdfRenderArguments(std::span<char* const> args, int& page, PageArea& area, size_t& outRow);

// Paints `area` of `page` (whose box is `box`) into `out`, rows of
// `outRow` bytes, zeroed beforehand (transparent where the page paints
// nothing): premultiplied R, G, B, A bytes. False when Cairo fails.
bool renderPdfPage(const Poppler& lib, PopplerDocument* document, int page, const PageBox& box,
                   const PageArea& area, unsigned char* out, size_t outRow);

}  // namespace imaging::documents
