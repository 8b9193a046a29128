// The PDF reader behind NSPDFImageRep: poppler (its GLib interface, drawing
// with Cairo), kept out of the representation's logic. A document reads the
// caller's bytes in place, so they must outlive it. Not for use from two
// threads at once.
#pragma once

#include <AppKit/NSBitmapImageRep.h>

#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "imaging/documents/DocumentSupport.h"

namespace imaging::documents {

// The time one rendering may take (20 seconds unless set).
std::chrono::milliseconds pdfRenderTimeLimit();
void setPdfRenderTimeLimit(std::chrono::milliseconds limit);

class PdfDocument {
 public:
  // Null for bytes poppler cannot read, a document that needs a password,
  // one without pages, or when poppler is missing.
  static std::unique_ptr<PdfDocument> open(std::string_view bytes);
  ~PdfDocument();

  int pageCount() const { return int(pages_.size()); }
  // The page's crop box in points, turned as the page shows.
  NSRect pageBounds(int page) const;
  // The part `slice` of the page rendered into an RGBA bitmap of its pixels
  // (transparent where the page paints nothing); null when it cannot be
  // rendered, would pass the decoded-byte limit, or takes longer than
  // pdfRenderTimeLimit().
  NSRef<NSBitmapImageRep> render(int page, const VisibleSlice& slice) const;

  struct Document;

 private:
  PdfDocument() = default;
  std::unique_ptr<Document> document_;
  std::vector<NSRect> pages_;
};

}  // namespace imaging::documents
