// NSPDFImageRep: pages of a PDF through the poppler reader; drawing renders
// the part of the current page that shows, at the destination's scale, and
// keeps the last rendering for the next draw of the same part.
#include <AppKit/NSPDFImageRep.h>

#include <mutex>

#include "imaging/FormatNames.h"
#include "imaging/documents/DocumentSupport.h"
#include "imaging/documents/PdfDocument.h"

using imaging::documents::PdfDocument;

// The mutex guards the current page and the kept rendering as well as poppler. The document reads
// the bytes of data in place, so data is declared before it and therefore destroyed after it.
struct NSPDFImageRep::Impl {
  mutable std::mutex mutex;  // poppler's objects serve one thread at a time
  NSRef<NSData> data;
  std::unique_ptr<PdfDocument> document;
  int current = 0;
  // The latest rendering and what it shows.
  NSRef<NSBitmapImageRep> rendering;
  // Pages count from 0, so -1 matches none and forces draw() to render.
  int renderedPage = -1;
  imaging::documents::VisibleSlice renderedSlice;
};

namespace {

void SetUpNSPDFImageRep(Class cls) {
  using P = NSPDFImageRep;
  imaging::documents::addDocumentMethods<P>(cls);
  cls->addInstanceMethod("PDFRepresentation", objc_imp<&P::PDFRepresentation>());
  cls->addInstanceMethod("bounds", objc_imp<&P::bounds>());
  cls->addInstanceMethod("pageCount", objc_imp<&P::pageCount>());
  cls->addInstanceMethod("currentPage", objc_imp<&P::currentPage>());
  cls->addInstanceMethod("setCurrentPage:", objc_imp<&P::setCurrentPage>());
}

bool isPdf(std::string_view bytes) {
  return bytes.starts_with("%PDF-");
}

}  // namespace

OBJC_CLASS_IMPL_SETUP(NSPDFImageRep, SetUpNSPDFImageRep)

NSPDFImageRep::NSPDFImageRep() : impl_(std::make_unique<Impl>()) {}
NSPDFImageRep::~NSPDFImageRep() = default;

NSPDFImageRep* NSPDFImageRep::initWithData(NSData* data) {
  const std::string_view bytes = imaging::documents::bytesOf(data);
  // The document is opened straight on the caller's bytes; retaining data below is what keeps them
  // valid for the life of this object.
  if (isPdf(bytes)) impl_->document = PdfDocument::open(bytes);
  if (!impl_->document) {
    release();
    return nullptr;
  }
  impl_->data = NSRef<NSData>::retain(data);
  // Cocoa gives a PDF the size of its first page, in points and in pixels
  // at 72 per inch; it draws at any resolution.
  const NSRect first = impl_->document->pageBounds(0);
  size_ = first.size;
  // Adding a half before the cast rounds to the nearest pixel: 841.89 points give 842, where the
  // cast alone would give 841.
  pixelsWide_ = NSInteger(first.size.width + 0.5f);
  pixelsHigh_ = NSInteger(first.size.height + 0.5f);
  bitsPerSample_ = 0;
  colorSpaceName_ = NSRef<NSString>::retain(NSCalibratedRGBColorSpace);
  hasAlpha_ = true;
  opaque_ = false;
  return this;
}

NSPDFImageRep* NSPDFImageRep::imageRepWithData(NSData* data) {
  return imaging::documents::autoreleasedRep<NSPDFImageRep>(data);
}

NSArray* NSPDFImageRep::imageRepsWithData(NSData* data) {
  return imaging::documents::arrayOfRep(imageRepWithData(data));
}

bool NSPDFImageRep::canInitWithData(NSData* data) {
  return isPdf(imaging::documents::bytesOf(data));
}

NSArray* NSPDFImageRep::imageUnfilteredTypes() {
  return imaging::formatNames(codecs::Format::pdf, &codecs::FormatInfo::types);
}

NSArray* NSPDFImageRep::imageUnfilteredFileTypes() {
  return imaging::formatNames(codecs::Format::pdf, &codecs::FormatInfo::extensions);
}

// Hands back the data given to initWithData, so it holds every page whatever the current one is.
NSData* NSPDFImageRep::PDFRepresentation() const {
  return impl_->data.get();
}

NSRect NSPDFImageRep::bounds() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->document ? impl_->document->pageBounds(impl_->current) : NSZeroRect;
}

// Takes no lock: the document and its page list are set up during initialization and do not change
// afterwards.
NSInteger NSPDFImageRep::pageCount() const {
  return impl_->document ? impl_->document->pageCount() : 0;
}

NSInteger NSPDFImageRep::currentPage() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->current;
}

// A page out of range is ignored, so current stays a valid index. The old rendering is left in
// place, since draw() compares its page number.
void NSPDFImageRep::setCurrentPage(NSInteger page) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->document && page >= 0 && page < impl_->document->pageCount()) impl_->current = int(page);
}

bool NSPDFImageRep::draw() {
  NSRef<NSBitmapImageRep> rendering;
  imaging::documents::VisibleSlice slice;
  {
    // Held while poppler works, but released before the bitmap is drawn. The local reference keeps
    // that bitmap alive if another thread replaces the kept one meanwhile.
    std::lock_guard lock(impl_->mutex);
    Impl& d = *impl_;
    if (!d.document || !imaging::documents::visibleSlice(d.document->pageBounds(d.current).size, slice))
      return false;
    if (!slice.w) return true;  // nothing of it shows
    if (!d.rendering || d.renderedPage != d.current || !(d.renderedSlice == slice)) {
      d.rendering = d.document->render(d.current, slice);
      // A failed rendering is recorded as page -1, so the next draw tries again.
      d.renderedPage = d.rendering ? d.current : -1;
      d.renderedSlice = slice;
    }
    rendering = d.rendering;
  }
  return imaging::documents::drawBitmapIn(rendering.get(), slice.points);
}

NSObject* NSPDFImageRep::copyWithZone(void*) const {
  // The copy opens its own document on the shared data, so the two have separate poppler objects
  // and mutexes. A failed initWithData has already released its object, hence the second alloc
  // below.
  NSPDFImageRep* copy = impl_->data ? alloc()->initWithData(impl_->data.get()) : nullptr;
  if (!copy) copy = alloc();
  // Comes after initWithData, which would otherwise overwrite the copied geometry with that of the
  // first page.
  copyGeometryTo(copy);
  copy->impl_->current = int(currentPage());
  return copy;
}
