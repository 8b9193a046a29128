// NSEPSImageRep: a representation of Encapsulated PostScript, rendered by
// Ghostscript (always in its safe mode, with a time limit). Making one runs
// the program once, into a PDF representation; PostScript that fails, or
// that reaches for files, gives no representation.
#pragma once

#include <AppKit/NSImageRep.h>

#include <memory>

class NSPDFImageRep;

class NSEPSImageRep : public NSImageRep {
  OBJC_CLASS(NSEPSImageRep, NSImageRep)
  // Nil (the object released) for data that is not EPS (a "%!PS-Adobe-"
  // first line naming "EPSF", or the DOS EPS binary header), has no usable
  // %%BoundingBox, or does not run.
  NSEPSImageRep* initWithData(NSData* data);
  static NSEPSImageRep* imageRepWithData(NSData* data);  // autoreleased
  static NSArray* imageRepsWithData(NSData* data);
  static bool canInitWithData(NSData* data);
  static NSArray* imageUnfilteredTypes();
  static NSArray* imageUnfilteredFileTypes();

  // The data it was made from (not copied).
  NSData* EPSRepresentation() const;
  // %%BoundingBox: lower left corner and size, in points.
  NSRect boundingBox() const;
  // Called before the PostScript is drawn; the base form sets nothing.
  virtual void prepareGState();

  // The PDF that Ghostscript made of the program (owned by this
  // representation, not retained for the caller).
  NSPDFImageRep* PDFRepresentationQRX() const;

  bool draw() override;
  NSObject* copyWithZone(void* zone) const override;

  struct Impl;

 protected:
  NSEPSImageRep();
  ~NSEPSImageRep() override;

 private:
  std::unique_ptr<Impl> impl_;
};
