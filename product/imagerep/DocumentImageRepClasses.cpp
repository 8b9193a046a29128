// NSPDFImageRepQRX, NSEPSImageRepQRX and NSPICTImageRepQRX: the host classes
// around the page-description representations. Each is made from encoded
// data, gives that data back and its bounding rectangle; the PDF class
// selects pages, the EPS class gives its rendered PDF and prepares the
// graphics state.
//
// Every member runs under the light guard.
#include "RepClasses.h"
#include "RepSupport.h"

#include <convert/HostValues.h>
#include <plugin/ClassTables.h>
#include <plugin/Glue.h>
#include <plugin/Guard.h>
#include <plugin/NativeInit.h>

// NSBitmapImageRep first: the PICT representation holds one by value.
#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSEPSImageRep.h>
#include <AppKit/NSPDFImageRep.h>
#include <AppKit/NSPICTImageRep.h>
#include <objc/runtime.h>

#include <mutex>

namespace nsimageqrx::imagerep {
namespace {

// The category method pdfImage on NSEPSImageRep: the representation's PDF
// rendering, not retained. Asked of the representation itself rather than
// read from inside the object, whose layout is its own.
NSPDFImageRep* pdfImage(const NSEPSImageRep* self) {
  return self->PDFRepresentationQRX();
}
NSPDFImageRep* pdfImageMethod(void* self, SEL) {
  return pdfImage(static_cast<const NSEPSImageRep*>(static_cast<NSObject*>(self)));
}

template <class Rep>
REALobject RectOf(REALobject self, NSRect (Rep::*get)() const) {
  return GuardedLight([&] {
    const Rep* rep = RepOf<Rep>(self);
    return NewRectObject(rep ? (rep->*get)() : NSZeroRect);
  });
}

template <class Rep>
REALmemoryBlock DataOf(REALobject self, NSData* (Rep::*get)() const) {
  return GuardedLight([&] { return NSDataRB(objc_send(RepOf<Rep>(self), get)); });
}

template <class Rep>
void ConstructWithData(REALobject self, REALmemoryBlock data) {
  GuardedLight([&] {
    NSData* bytes = NewNSData(data);
    StoreRep(self, AllocInit<Rep>([&](Rep* fresh) { return fresh->initWithData(bytes); }));
  });
}

// Registered in `instances` like every typed factory's wrapper; the registry
// is seen only once another call has fetched it.
template <class Rep>
REALobject WrapFromData(REALmemoryBlock data, const char* hostClass) {
  return GuardedLight([&] { return WrapRegistered(Rep::imageRepWithData(NewNSData(data)), hostClass); });
}

// NSEPSImageRepQRX.
REALobject EPSpdfImage(REALobject self) {
  return GuardedLight([&]() -> REALobject {
    NSEPSImageRep* rep = RepOf<NSEPSImageRep>(self);
    return rep ? NewNSPDFImageRepQRX(pdfImage(rep)) : nullptr;
  });
}
REALobject EPSboundingBox(REALobject self) {
  return RectOf<NSEPSImageRep>(self, &NSEPSImageRep::boundingBox);
}
REALmemoryBlock EPSRepresentation(REALobject self) {
  return DataOf<NSEPSImageRep>(self, &NSEPSImageRep::EPSRepresentation);
}
void prepareGState(REALobject self) {
  GuardedLight([&] { objc_send(RepOf<NSEPSImageRep>(self), &NSEPSImageRep::prepareGState); });
}
REALobject EPSimageRepWithData(REALmemoryBlock data) {
  return WrapFromData<NSEPSImageRep>(data, "NSEPSImageRepQRX");
}

// NSPDFImageRepQRX.
RBInteger pageCount(REALobject self, RBInteger) {
  return GuardedLight(
      [&]() -> RBInteger { return objc_send(RepOf<NSPDFImageRep>(self), &NSPDFImageRep::pageCount); });
}
RBInteger currentPage(REALobject self, RBInteger) {
  return GuardedLight(
      [&]() -> RBInteger { return objc_send(RepOf<NSPDFImageRep>(self), &NSPDFImageRep::currentPage); });
}
void setCurrentPage(REALobject self, RBInteger, RBInteger page) {
  GuardedLight([&] { objc_send(RepOf<NSPDFImageRep>(self), &NSPDFImageRep::setCurrentPage, page); });
}
REALobject PDFbounds(REALobject self, RBInteger) {
  return RectOf<NSPDFImageRep>(self, &NSPDFImageRep::bounds);
}
REALmemoryBlock PDFRepresentation(REALobject self) {
  return DataOf<NSPDFImageRep>(self, &NSPDFImageRep::PDFRepresentation);
}
REALobject PDFimageRepWithData(REALmemoryBlock data) {
  return GuardedLight([&] { return NewNSPDFImageRepQRX(NSPDFImageRep::imageRepWithData(NewNSData(data))); });
}

// NSPICTImageRepQRX.
REALobject PICTboundingBox(REALobject self, RBInteger) {
  return RectOf<NSPICTImageRep>(self, &NSPICTImageRep::boundingBox);
}
REALmemoryBlock PICTRepresentation(REALobject self) {
  return DataOf<NSPICTImageRep>(self, &NSPICTImageRep::PICTRepresentation);
}
REALobject PICTimageRepWithData(REALmemoryBlock data) {
  return WrapFromData<NSPICTImageRep>(data, "NSPICTImageRepQRX");
}

MethodRecord gEPSMethods[] = {
    QRX_METHOD(EPSpdfImage, "pdfImage as NSPDFImageRepQRX"),
    QRX_METHOD(EPSboundingBox, "boundingBox as NSRectQRX"),
    QRX_METHOD(EPSRepresentation, "EPSRepresentation as Memoryblock"),
    QRX_METHOD(prepareGState, "prepareGState"),
    QRX_METHOD(ConstructWithData<NSEPSImageRep>, "Constructor(data as Memoryblock)"),
};
MethodRecord gEPSSharedMethods[] = {
    QRX_METHOD(EPSimageRepWithData, "imageRepWithData(data as Memoryblock) as NSEPSImageRepQRX"),
};

REALproperty gPDFProperties[] = {
    QRX_READONLY("pageCount", "Integer", pageCount),
    QRX_PROPERTY("currentPage", "Integer", currentPage, setCurrentPage),
    QRX_READONLY("bounds", "NSRectQRX", PDFbounds),
};
MethodRecord gPDFMethods[] = {
    QRX_METHOD(PDFRepresentation, "PDFRepresentation as Memoryblock"),
    QRX_METHOD(ConstructWithData<NSPDFImageRep>, "Constructor(data as Memoryblock)"),
};
MethodRecord gPDFSharedMethods[] = {
    QRX_METHOD(PDFimageRepWithData, "imageRepWithData(data as Memoryblock) as NSPDFImageRepQRX"),
};

REALproperty gPICTProperties[] = {
    QRX_READONLY("boundingBox", "NSRectQRX", PICTboundingBox),
};
MethodRecord gPICTMethods[] = {
    QRX_METHOD(PICTRepresentation, "PICTRepresentation as Memoryblock"),
    QRX_METHOD(ConstructWithData<NSPICTImageRep>, "Constructor(data as Memoryblock)"),
};
MethodRecord gPICTSharedMethods[] = {
    QRX_METHOD(PICTimageRepWithData, "imageRepWithData(data as Memoryblock) as NSPICTImageRepQRX"),
};

}  // namespace

// Subclasses of NSImageRepQRX: no instance data of their own (they use the
// base class's pointer) and the base class's hooks.
constinit REALclassDefinition NSPDFImageRepClass = ClassRecord({
    .name = "NSPDFImageRepQRX",
    .superName = "NSImageRepQRX",
    .properties = gPDFProperties,
    .methods = gPDFMethods,
    .sharedMethods = gPDFSharedMethods,
});
constinit REALclassDefinition NSEPSImageRepClass = ClassRecord({
    .name = "NSEPSImageRepQRX",
    .superName = "NSImageRepQRX",
    .methods = gEPSMethods,
    .sharedMethods = gEPSSharedMethods,
});
constinit REALclassDefinition NSPICTImageRepClass = ClassRecord({
    .name = "NSPICTImageRepQRX",
    .superName = "NSImageRepQRX",
    .properties = gPICTProperties,
    .methods = gPICTMethods,
    .sharedMethods = gPICTSharedMethods,
});

void PrepareImageRepClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    class_addMethod(NSEPSImageRep::classObject(), "pdfImage", reinterpret_cast<IMP>(&pdfImageMethod));
  });
}

}  // namespace nsimageqrx::imagerep
