// NSEPSImageRep: EPS framing read here, the program run by Ghostscript.
// Making one converts the program to PDF once (which is how Cocoa keeps
// EPS, and proves the program runs); drawing renders it through
// Ghostscript at the destination's resolution and keeps the last
// rendering for the next draw at the same scale.
#include <AppKit/NSEPSImageRep.h>
#include <AppKit/NSPDFImageRep.h>

#include <cmath>
#include <mutex>

#include "imaging/documents/DocumentSupport.h"
#include "imaging/documents/EpsHeader.h"
#include "imaging/documents/Ghostscript.h"

using namespace imaging::documents;

struct NSEPSImageRep::Impl {
  NSRef<NSData> data;
  std::string program;  // placed on a page of the box's size
  NSRect box = NSZeroRect;
  NSRef<NSPDFImageRep> pdf;
  std::mutex mutex;  // guards the rendering
  NSRef<NSBitmapImageRep> rendering;
  size_t renderedW = 0, renderedH = 0;
};

namespace {

void SetUpNSEPSImageRep(Class cls) {
  using E = NSEPSImageRep;
  addDocumentMethods<E>(cls);
  cls->addInstanceMethod("EPSRepresentation", objc_imp<&E::EPSRepresentation>());
  cls->addInstanceMethod("boundingBox", objc_imp<&E::boundingBox>());
  cls->addInstanceMethod("prepareGState", objc_imp<&E::prepareGState>());
}

std::string resolution(double pixels, double points) {
  return std::to_string(72.0 * pixels / points);
}

// The program on a page of the bounding box's size with the box's lower
// left corner at the page's origin (Ghostscript's own EPS cropping misses a
// box given at the end), shown once: EPS may or may not call showpage.
std::string onBoxPage(std::string_view program, NSRect box) {
  return "<< /PageSize [" + std::to_string(box.size.width) + " " + std::to_string(box.size.height) +
         "] /Install { " + std::to_string(-box.origin.x) + " " + std::to_string(-box.origin.y) +
         " translate } bind >> setpagedevice\n/QRXshowpage /showpage load def /showpage {} def\n" +
         std::string(program) + "\nQRXshowpage\n";
}

}  // namespace

OBJC_CLASS_IMPL_SETUP(NSEPSImageRep, SetUpNSEPSImageRep)

NSEPSImageRep::NSEPSImageRep() : impl_(std::make_unique<Impl>()) {}
NSEPSImageRep::~NSEPSImageRep() = default;

NSEPSImageRep* NSEPSImageRep::initWithData(NSData* data) {
  EpsHeader header;
  std::string pdf;
  if (readEpsHeader(bytesOf(data), header)) {
    impl_->box = NSMakeRect(CGFloat(header.llx), CGFloat(header.lly), CGFloat(header.urx - header.llx),
                            CGFloat(header.ury - header.lly));
    impl_->program = onBoxPage(header.postscript, impl_->box);
    if (runGhostscript(impl_->program, "pdfwrite", {}, pdf) == GhostscriptResult::ok)
      impl_->pdf = NSRef<NSPDFImageRep>::retain(
          NSPDFImageRep::imageRepWithData(NSData::dataWithBytes(pdf.data(), pdf.size())));
  }
  if (!impl_->pdf) {
    release();
    return nullptr;
  }
  impl_->data = NSRef<NSData>::retain(data);
  size_ = impl_->box.size;
  pixelsWide_ = NSInteger(std::lround(header.urx - header.llx));
  pixelsHigh_ = NSInteger(std::lround(header.ury - header.lly));
  bitsPerSample_ = 0;
  colorSpaceName_ = NSRef<NSString>::retain(NSCalibratedRGBColorSpace);
  hasAlpha_ = true;
  opaque_ = false;
  return this;
}

NSEPSImageRep* NSEPSImageRep::imageRepWithData(NSData* data) {
  NSEPSImageRep* rep = alloc()->initWithData(data);
  return rep ? rep->autorelease() : nullptr;
}

NSArray* NSEPSImageRep::imageRepsWithData(NSData* data) {
  return arrayOfRep(imageRepWithData(data));
}

bool NSEPSImageRep::canInitWithData(NSData* data) {
  return looksLikeEps(bytesOf(data));
}

NSArray* NSEPSImageRep::imageUnfilteredTypes() {
  return NSArray::arrayWithObjects({CFSTR("com.adobe.encapsulated-postscript"), nullptr});
}

NSArray* NSEPSImageRep::imageUnfilteredFileTypes() {
  return NSArray::arrayWithObjects({CFSTR("eps"), CFSTR("EPS"), CFSTR("epi"), CFSTR("epsf"), CFSTR("epsi"),
                                    CFSTR("'EPSF'"), CFSTR("'EPSI'"), nullptr});
}

NSData* NSEPSImageRep::EPSRepresentation() const {
  return impl_->data.get();
}

NSRect NSEPSImageRep::boundingBox() const {
  return impl_->box;
}

void NSEPSImageRep::prepareGState() {}

NSPDFImageRep* NSEPSImageRep::PDFRepresentationQRX() const {
  return impl_->pdf.get();
}

bool NSEPSImageRep::draw() {
  Impl& d = *impl_;
  const NSSize size = d.box.size;
  size_t w = 0, h = 0;
  if (!d.data || !renderingPixels(size, w, h)) return false;
  prepareGState();
  NSRef<NSBitmapImageRep> rendering;
  {
    std::lock_guard lock(d.mutex);
    if (!d.rendering || d.renderedW != w || d.renderedH != h) {
      std::string png;
      d.rendering = {};
      if (runGhostscript(d.program, "pngalpha",
                         {"-r" + resolution(double(w), size.width) + "x" + resolution(double(h), size.height),
                          "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4"},
                         png) == GhostscriptResult::ok)
        d.rendering = NSRef<NSBitmapImageRep>::adopt(
            NSBitmapImageRep::alloc()->initWithData(NSData::dataWithBytes(png.data(), png.size())));
      d.renderedW = w;
      d.renderedH = h;
    }
    rendering = d.rendering;
  }
  return drawBitmapAtOrigin(rendering.get(), size);
}

NSObject* NSEPSImageRep::copyWithZone(void*) const {
  NSEPSImageRep* copy = alloc();
  copyGeometryTo(copy);
  copy->impl_->data = impl_->data;
  copy->impl_->program = impl_->program;
  copy->impl_->box = impl_->box;
  copy->impl_->pdf = impl_->pdf;
  return copy;
}
