// NSEPSImageRep: EPS framing read here, the program run by Ghostscript.
// Making one converts the program to PDF once (which is how Cocoa keeps
// EPS, and proves the program runs); drawing renders the part that shows
// through Ghostscript at the destination's resolution and keeps the last
// rendering for the next draw of the same part.
#include <AppKit/NSEPSImageRep.h>
#include <AppKit/NSPDFImageRep.h>

#include <charconv>
#include <cmath>
#include <mutex>

#include "imaging/FormatNames.h"
#include "imaging/documents/DocumentSupport.h"
#include "imaging/documents/EpsHeader.h"
#include "imaging/documents/Ghostscript.h"

using namespace imaging::documents;

struct NSEPSImageRep::Impl {
  NSRef<NSData> data;
  std::string_view postscript;  // inside data
  NSRect box = NSZeroRect;
  NSRef<NSPDFImageRep> pdf;
  std::mutex mutex;  // guards the rendering
  NSRef<NSBitmapImageRep> rendering;
  VisibleSlice renderedSlice;
};

namespace {

void SetUpNSEPSImageRep(Class cls) {
  using E = NSEPSImageRep;
  addDocumentMethods<E>(cls);
  cls->addInstanceMethod("EPSRepresentation", objc_imp<&E::EPSRepresentation>());
  cls->addInstanceMethod("boundingBox", objc_imp<&E::boundingBox>());
  cls->addInstanceMethod("prepareGState", objc_imp<&E::prepareGState>());
}

// A number for PostScript and Ghostscript's options: always with a point,
// whatever the process's locale.
std::string number(double v) {
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
  return ec == std::errc() ? std::string(text, end) : "0";
}

std::string resolution(double pixels, double points) {
  return number(72.0 * pixels / points);
}

// The program on a page that shows `part` (in the program's own
// coordinates) with the part's lower left corner at the page's origin, and
// shown once: EPS may or may not call showpage. (Ghostscript's own EPS
// cropping would miss a bounding box given at the end.)
std::string onPage(std::string_view program, NSRect part) {
  return "<< /PageSize [" + number(part.size.width) + " " + number(part.size.height) + "] /Install { " +
         number(-part.origin.x) + " " + number(-part.origin.y) +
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
    impl_->postscript = header.postscript;
    if (runGhostscript(onPage(header.postscript, impl_->box), "pdfwrite", {}, pdf) == GhostscriptResult::ok)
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
  return autoreleasedRep<NSEPSImageRep>(data);
}

NSArray* NSEPSImageRep::imageRepsWithData(NSData* data) {
  return arrayOfRep(imageRepWithData(data));
}

bool NSEPSImageRep::canInitWithData(NSData* data) {
  return looksLikeEps(bytesOf(data));
}

NSArray* NSEPSImageRep::imageUnfilteredTypes() {
  return imaging::formatNames(codecs::Format::eps, &codecs::FormatInfo::types);
}

NSArray* NSEPSImageRep::imageUnfilteredFileTypes() {
  return imaging::formatNames(codecs::Format::eps, &codecs::FormatInfo::extensions);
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
  VisibleSlice slice;
  if (!d.data || !visibleSlice(d.box.size, slice)) return false;
  if (!slice.w) return true;  // nothing of it shows
  prepareGState();
  NSRef<NSBitmapImageRep> rendering;
  {
    std::lock_guard lock(d.mutex);
    if (!d.rendering || !(d.renderedSlice == slice)) {
      d.rendering = {};
      const NSRect part = NSOffsetRect(slice.points, d.box.origin.x, d.box.origin.y);
      const std::string res =
          resolution(slice.fullW, d.box.size.width) + "x" + resolution(slice.fullH, d.box.size.height);
      std::string png;
      if (runGhostscript(onPage(d.postscript, part), "pngalpha",
                         {"-r" + res, "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4"},
                         png) == GhostscriptResult::ok)
        d.rendering = NSRef<NSBitmapImageRep>::adopt(
            NSBitmapImageRep::alloc()->initWithData(NSData::dataWithBytes(png.data(), png.size())));
      d.renderedSlice = slice;
    }
    rendering = d.rendering;
  }
  return drawBitmapIn(rendering.get(), slice.points);
}

NSObject* NSEPSImageRep::copyWithZone(void*) const {
  NSEPSImageRep* copy = alloc();
  copyGeometryTo(copy);
  copy->impl_->data = impl_->data;
  copy->impl_->postscript = impl_->postscript;
  copy->impl_->box = impl_->box;
  copy->impl_->pdf = impl_->pdf;
  return copy;
}
