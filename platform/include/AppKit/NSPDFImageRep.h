// NSPDFImageRep: a representation of a PDF document, one page at a time.
// The current page is what it draws and what bounds describes; it draws
// at any resolution (rendered for the destination's scale each time the
// scale changes).
#pragma once

#include <AppKit/NSImageRep.h>

#include <memory>

class NSPDFImageRep : public NSImageRep {
  OBJC_CLASS(NSPDFImageRep, NSImageRep)
  // Nil (the object released) for data that is not a readable PDF with at
  // least one page, or that is locked by a password.
  NSPDFImageRep* initWithData(NSData* data);
  // Autoreleased; nil as initWithData:.
  static NSPDFImageRep* imageRepWithData(NSData* data);
  // One representation (a PDF is one image with pages), or nil.
  static NSArray* imageRepsWithData(NSData* data);
  // By content: data starting with "%PDF-".
  static bool canInitWithData(NSData* data);
  static NSArray* imageUnfilteredTypes();
  static NSArray* imageUnfilteredFileTypes();

  // The data it was made from (not copied).
  NSData* PDFRepresentation() const;
  // The current page's crop box in points, as the page shows (a page
  // turned a quarter has width and height swapped).
  NSRect bounds() const;
  NSInteger pageCount() const;
  // Zero based. An index outside the document is ignored.
  NSInteger currentPage() const;
  void setCurrentPage(NSInteger page);

  // Renders the current page at its bounds' size at the origin.
  bool draw() override;
  NSObject* copyWithZone(void* zone) const override;

  struct Impl;

 protected:
  NSPDFImageRep();
  ~NSPDFImageRep() override;

 private:
  std::unique_ptr<Impl> impl_;
};
