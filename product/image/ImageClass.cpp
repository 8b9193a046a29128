// NSImageQRX: the class definition and tables exactly as registered, the
// constructor and destructor hooks and the empty constructor.
#include <image/ImageClass.h>

#include <image/ImageAdditions.h>
#include <image/ImageEXIFData.h>
#include <image/ImageMembers.h>
#include <image/ImagePicture.h>

#include <plugin/ClassTables.h>
#include <plugin/Guard.h>
#include <plugin/Wrappers.h>

#include <AppKit/NSImage.h>

namespace {

// The tables are static data the host keeps pointers into.

constexpr REALword kPictureMember = kREALConsoleSafeMarker;  // 4 on hosts that know pictures

// In the order the host lists them. Members of later work (properties,
// derived images, drawing, named images, pictures) take their places in this
// order as they arrive.
REALproperty gProperties[] = {
    {0, "Handle", "Integer", kREALPropertyFlags, reinterpret_cast<REALproc>(kREALAllOnes),
     reinterpret_cast<REALproc>(kREALAllOnes), 0},
    QRX_PROPERTY("cacheMode", "Integer", cacheMode, setCacheMode),
    QRX_PROPERTY("isTemplate", "Boolean", isTemplate, setTemplate),
    QRX_PROPERTY("size", "NSSizeQRX", size, setSize),
    QRX_READONLY("height", "Double", height),
    QRX_READONLY("width", "Double", width),
    QRX_PROPERTY("isFlipped", "Boolean", isFlipped, setFlipped),
    QRX_READONLY("isValid", "Boolean", isValid),
    QRX_READONLY("Name", "String", name),
    QRX_READONLY("MinimumPixelWidth", "Integer", MinimumWidth),
    QRX_READONLY("MinimumPixelHeight", "Integer", MinimumHeight),
    QRX_READONLY("MaximumPixelWidth", "Integer", MaximumWidth),
    QRX_READONLY("MaximumPixelHeight", "Integer", MaximumHeight),
    QRX_READONLY("RepresentationsCount", "Integer", representationsCount),
    QRX_PROPERTY("cacheDepthMatchesImageDepth", "Boolean", cacheDepthMatchesImageDepth,
                 setCacheDepthMatchesImageDepth),
    QRX_PROPERTY("usesEPSOnResolutionMismatch", "Boolean", usesEPSOnResolutionMismatch,
                 setUsesEPSOnResolutionMismatch),
    QRX_PROPERTY("prefersColorMatch", "Boolean", prefersColorMatch, setPrefersColorMatch),
    QRX_PROPERTY("accessibilityDescription", "String", accessibilityDescription, setAccessibilityDescription),
    QRX_READONLY("EXIFData", "Dictionary", EXIFData),
    QRX_PROPERTY("backgroundColor", "NSColorQRX", backgroundColor, setBackgroundColor),
    QRX_PROPERTY("isCachedSeparately", "Boolean", isCachedSeparately, setCachedSeparately),
    QRX_PROPERTY("isDataRetained", "Boolean", isDataRetained, setDataRetained),
    QRX_PROPERTY("matchesOnMultipleResolution", "Boolean", matchesOnMultipleResolution,
                 setMatchesOnMultipleResolution),
    QRX_PROPERTY("scalesWhenResized", "Boolean", scalesWhenResized, setScalesWhenResized),
};

MethodRecord gMethods[] = {
    {QRX_PROC(cancelIncrementalLoad), nullptr, "cancelIncrementalLoad", kREALMemberFlags},
    {QRX_PROC(recache), nullptr, "recache", kREALMemberFlags},
    {QRX_PROC(addRepresentation), nullptr, "addRepresentation(img as NSImageRepQRX)", kREALMemberFlags},
    {QRX_PROC(removeRepresentation), nullptr, "removeRepresentation(img as NSImageRepQRX)", kREALMemberFlags},
    {QRX_PROC(CopyPictureRectAlpha), nullptr,
     "CopyPictureWithAlphaRect(x as integer, y as integer, w as integer, h as integer) as picture",
     kPictureMember},
    {QRX_PROC(CopyPictureAlpha), nullptr, "CopyPictureWithAlpha as picture", kPictureMember},
    {QRX_PROC(CopyPictureRect), nullptr,
     "CopyPictureRect(x as integer, y as integer, w as integer, h as integer, CGColorSpace as Variant = nil, "
     "BackgroundColor as NSColorQRX = nil) as picture",
     kPictureMember},
    {QRX_PROC(CopyPicture), nullptr,
     "CopyPicture(CGColorSpace as Variant = nil, BackgroundColor as NSColorQRX = nil) as picture",
     kPictureMember},
    {QRX_PROC(CopyPictureMask), nullptr, "CopyMask as picture", kPictureMember},
    {QRX_PROC(CopyPictureWithMask), nullptr, "CopyPictureWithMask(CGColorSpace as Variant = nil) as picture",
     kPictureMember},
    {QRX_PROC(imageByScalingToSize1), nullptr,
     "imageByScalingToSize(width as double, height as double) as NSImageQRX", kREALMemberFlags},
    {QRX_PROC(imageByFadingToFraction), nullptr, "imageByFadingToFraction(fraction as double) as NSImageQRX",
     kREALMemberFlags},
    {QRX_PROC(imageByScalingToSize2), nullptr,
     "imageByScalingToSize(width as double, height as double, fraction as double) as NSImageQRX",
     kREALMemberFlags},
    {QRX_PROC(imageByScalingToSize3), nullptr,
     "imageByScalingToSize(width as double, height as double, fraction as double, flip as boolean, "
     "proportionally as boolean) as NSImageQRX",
     kREALMemberFlags},
    {QRX_PROC(GIFRepresentationQRX_MT), nullptr, "GIFRepresentationMT as Memoryblock", kREALMemberFlags},
    {QRX_PROC(BMPRepresentationQRX_MT), nullptr, "BMPRepresentationMT as Memoryblock", kREALMemberFlags},
    {QRX_PROC(PNGRepresentationQRX_MT), nullptr, "PNGRepresentationMT as Memoryblock", kREALMemberFlags},
    {QRX_PROC(JPEGRepresentationWithCompressionFactorQRX_MT), nullptr,
     "JPEGRepresentationWithCompressionFactorMT(factor as double) as Memoryblock", kREALMemberFlags},
    {QRX_PROC(JPEGRepresentationQRX_MT), nullptr, "JPEGRepresentationMT as Memoryblock", kREALMemberFlags},
    {QRX_PROC(TIFFRepresentation_MT), nullptr, "TIFFRepresentationMT as Memoryblock", kREALMemberFlags},
    {QRX_PROC(TIFFRepresentationUsingCompression_MT), nullptr,
     "TIFFRepresentationUsingCompressionMT(comp as integer, factor as double) as Memoryblock",
     kREALMemberFlags},
    {QRX_PROC(GIFRepresentationQRX), nullptr, "GIFRepresentation as Memoryblock", kREALMemberFlags},
    {QRX_PROC(BMPRepresentationQRX), nullptr, "BMPRepresentation as Memoryblock", kREALMemberFlags},
    {QRX_PROC(PNGRepresentationQRX), nullptr, "PNGRepresentation as Memoryblock", kREALMemberFlags},
    {QRX_PROC(JPEGRepresentationQRX), nullptr, "JPEGRepresentation as Memoryblock", kREALMemberFlags},
    {QRX_PROC(JPEGRepresentationWithCompressionFactorQRX), nullptr,
     "JPEGRepresentationWithCompressionFactor(factor as double) as Memoryblock", kREALMemberFlags},
    {QRX_PROC(ConstructorPicture), nullptr, "Constructor(image as Picture, mask as picture = nil)",
     kPictureMember},
    {QRX_PROC(ConstructorData), nullptr, "Constructor(data as memoryblock)", kREALMemberFlags},
    {QRX_PROC(ConstructorSize), nullptr, "Constructor(width as double, height as double)", kREALMemberFlags},
    {QRX_PROC(ConstructorEmpty), nullptr, "Constructor", kREALMemberFlags},
    {QRX_PROC(ConstructorFolderItem), nullptr, "Constructor(file as folderitem)", kREALMemberFlags},
    {QRX_PROC(RepresentationHeight), nullptr, "RepresentationHeight(index as integer) as integer",
     kREALMemberFlags},
    {QRX_PROC(RepresentationWidth), nullptr, "RepresentationWidth(index as integer) as integer",
     kREALMemberFlags},
    {QRX_PROC(representations), nullptr, "representations as NSImageRepQRX()", kREALMemberFlags},
    {QRX_PROC(TIFFRepresentation), nullptr, "TIFFRepresentation as Memoryblock", kREALMemberFlags},
    {QRX_PROC(TIFFRepresentationUsingCompression), nullptr,
     "TIFFRepresentationUsingCompression(comp as integer, factor as double) as Memoryblock",
     kREALMemberFlags},
    {QRX_PROC(setName), nullptr, "setName(value as String) as Boolean", kREALMemberFlags},
    {QRX_PROC(setSizeXY), nullptr, "setSize(width as double, height as double)", kREALMemberFlags},
    {QRX_PROC(initWithContentsOfURLfolderitem), nullptr,
     "initWithContentsOfURL(file as folderitem) as boolean", kREALMemberFlags},
    {QRX_PROC(initWithContentsOfURLstring), nullptr, "initWithContentsOfURL(url as string) as boolean",
     kREALMemberFlags},
    {QRX_PROC(initWithData), nullptr, "initWithData(data as memoryblock) as boolean", kREALMemberFlags},
    {QRX_PROC(initWithDataIgnoringOrientation), nullptr,
     "initWithDataIgnoringOrientation(data as memoryblock) as boolean", kREALMemberFlags},
    {QRX_PROC(initWithPicture), nullptr, "initWithPicture(img as picture, mask as picture = nil) as boolean",
     kPictureMember},
    {QRX_PROC(initWithSize), nullptr, "initWithSize(width as double, height as double) as boolean",
     kREALMemberFlags},
    {QRX_PROC(initWithPasteboard), nullptr, "initWithPasteboard as boolean", kREALMemberFlags},
    {QRX_PROC(initWithIconRef), nullptr, "initWithIconRef(IconHandle as integer) as boolean",
     kREALMemberFlags},
    {QRX_PROC(DrawIntoCGContextAtPoint), nullptr,
     "DrawIntoCGContextAtPoint(cgcontext as integer, x as double, y as double, sx as double, sy as double, "
     "SourceW as double, SourceH as double, operation as integer, fraction as double) as boolean",
     kREALMemberFlags},
    {QRX_PROC(DrawIntoCGContextAtRect), nullptr,
     "DrawIntoCGContextAtRect(cgcontext as integer, x as double, y as double, w as double, h as double, "
     "SourceX as double, SourceY as double, SourceW as double, SourceH as double, operation as integer, "
     "fraction as double) as boolean",
     kREALMemberFlags},
};

ConstantRecord gConstants[] = {
    {"NSImageCacheDefault=0"},          {"NSImageCacheAlways=1"},
    {"NSImageCacheBySize=2"},           {"NSImageCacheNever=3"},
    {"NSImageLoadStatusCompleted=0"},   {"NSImageLoadStatusCancelled=1"},
    {"NSImageLoadStatusInvalidData=2"}, {"NSImageLoadStatusUnexpectedEOF=3"},
    {"NSImageLoadStatusReadError=4"},
};

MethodRecord gSharedMethods[] = {
    {QRX_PROC(imageWithCGImage), nullptr,
     "imageWithCGImage(CGImage as variant, width as double = 0, height as double = 0) as NSImageQRX",
     kREALMemberFlags},
    {QRX_PROC(imageWithDataS), nullptr, "imageWithData(data as string) as NSImageQRX", kREALMemberFlags},
    {QRX_PROC(imageWithDataM), nullptr, "imageWithData(data as memoryblock) as NSImageQRX", kREALMemberFlags},
    {QRX_PROC(imageWithContentsOfURLFile), nullptr,
     "imageWithContentsOfFile(file as folderitem) as NSImageQRX", kREALMemberFlags},
    {QRX_PROC(imageWithContentsOfPath), nullptr, "imageWithContentsOfPath(path as string) as NSImageQRX",
     kREALMemberFlags},
    {QRX_PROC(imageWithDataSMT), nullptr, "imageWithDataMT(data as string) as NSImageQRX", kREALMemberFlags},
    {QRX_PROC(imageWithDataMMT), nullptr, "imageWithDataMT(data as memoryblock) as NSImageQRX",
     kREALMemberFlags},
    {QRX_PROC(imageWithContentsOfURLFileMT), nullptr,
     "imageWithContentsOfFileMT(file as folderitem) as NSImageQRX", kREALMemberFlags},
    {QRX_PROC(imageWithContentsOfPathMT), nullptr, "imageWithContentsOfPathMT(path as string) as NSImageQRX",
     kREALMemberFlags},
    {QRX_PROC(imageWithContentsOfURL), nullptr, "imageWithContentsOfURL(URL as string) as NSImageQRX",
     kREALMemberFlags},
    {QRX_PROC(imageWithContentsOfURLMT), nullptr, "imageWithContentsOfURLMT(URL as string) as NSImageQRX",
     kREALMemberFlags},
    {QRX_PROC(imageWithHandle), nullptr, "imageWithHandle(Handle as Integer) as NSImageQRX",
     kREALMemberFlags},
    {QRX_PROC(imageUnfilteredFileTypes), nullptr, "imageUnfilteredFileTypes as string()", kREALMemberFlags},
    {QRX_PROC(imageUnfilteredPasteboardTypes), nullptr, "imageUnfilteredPasteboardTypes as string()",
     kREALMemberFlags},
    {QRX_PROC(imageFileTypes), nullptr, "imageFileTypes as string()", kREALMemberFlags},
    {QRX_PROC(imagePasteboardTypes), nullptr, "imagePasteboardTypes as string()", kREALMemberFlags},
    {QRX_PROC(imageTypes), nullptr, "imageTypes as string()", kREALMemberFlags},
    {QRX_PROC(imageUnfilteredTypes), nullptr, "imageUnfilteredTypes as string()", kREALMemberFlags},
    {QRX_PROC(imageNamed), nullptr, "imageNamed(name as string) as NSImageQRX", kREALMemberFlags},
    {QRX_PROC(canInitWithPasteboard), nullptr, "canInitWithPasteboard as boolean", kREALMemberFlags},
#define QRX_IMAGE_NAME_ROW(name) {QRX_PROC(get##name), nullptr, #name " as string", kREALMemberFlags},
    QRX_IMAGE_NAMES(QRX_IMAGE_NAME_ROW)
#undef QRX_IMAGE_NAME_ROW
};

}  // namespace

REALclassDefinition NSImageClass = {
    13,
    "NSImageQRX",
    nullptr,
    sizeof(NSImage*),  // one native pointer; rounded up at registration
    0,
    &NSImageConstructor,
    &NSImageDestructor,
    gProperties,
    TableCount(gProperties),
    gMethods,
    TableCount(gMethods),
    {},
    gConstants,
    TableCount(gConstants),
    kREALMemberFlags,
    nullptr,
    0,
    gSharedMethods,
    TableCount(gSharedMethods),
    {},
};

void PrepareImageClasses() {
  RegisterImageAdditions();
}

NSImage* ImageOf(REALobject self) {
  return self ? static_cast<NSImage*>(WrappedObject(self, NSImageClass)) : nullptr;
}

void NSImageConstructor(REALobject self) {
  CocoaInit();
}

void NSImageDestructor(REALobject self) {
  GuardedFull([&] { DropWrappedObject(WrappedObject(self, NSImageClass)); });
}

void ConstructorData(REALobject self, REALmemoryBlock data) {
  initWithData(self, data);
}

void ConstructorSize(REALobject self, double width, double height) {
  initWithSize(self, width, height);
}

void ConstructorFolderItem(REALobject self, REALfolderItem file) {
  initWithContentsOfURLfolderitem(self, file);
}

void ConstructorEmpty(REALobject self) {
  NSObject*& slot = WrappedObject(self, NSImageClass);
  if (slot) {
    RaiseException("UnsupportedOperationException",
                   "Constructor called too often. Object is already initialized.");
    return;
  }
  GuardedFull([&] { ReplaceWrappedObject(slot, NSImage::alloc()->init(), self); });
}
