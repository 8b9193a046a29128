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

namespace nsimageqrx::image {
namespace {

// The tables are static data the host keeps pointers into.

constexpr REALword kPictureMember = kREALConsoleSafeMarker;  // 4 on hosts that know pictures

// In the order the host lists them. Members of later work (properties,
// derived images, drawing, named images, pictures) take their places in this
// order as they arrive.
REALproperty gProperties[] = {
    QRX_HANDLE,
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

// Each row ties a C++ function to the declaration host code sees, and the two must agree in
// parameters and result: the declaration is plain text, so the compiler cannot compare them. Host
// overloads share one name and differ in their parameters. The three imageByScalingToSize rows
// lead to imageByScalingToSize1, 2 and 3, and the five Constructor rows to five functions. To add
// an overload, give it a C++ name of its own and repeat the host name in the text. Rows that take
// or return a picture carry kPictureMember.
MethodRecord gMethods[] = {
    QRX_METHOD(cancelIncrementalLoad, "cancelIncrementalLoad"),
    QRX_METHOD(recache, "recache"),
    QRX_METHOD(addRepresentation, "addRepresentation(img as NSImageRepQRX)"),
    QRX_METHOD(removeRepresentation, "removeRepresentation(img as NSImageRepQRX)"),
    QRX_METHOD_FLAGS(
        CopyPictureRectAlpha,
        "CopyPictureWithAlphaRect(x as integer, y as integer, w as integer, h as integer) as picture",
        kPictureMember),
    QRX_METHOD_FLAGS(CopyPictureAlpha, "CopyPictureWithAlpha as picture", kPictureMember),
    QRX_METHOD_FLAGS(CopyPictureRect,
                     "CopyPictureRect(x as integer, y as integer, w as integer, h as integer, CGColorSpace "
                     "as Variant = nil, BackgroundColor as NSColorQRX = nil) as picture",
                     kPictureMember),
    QRX_METHOD_FLAGS(
        CopyPicture,
        "CopyPicture(CGColorSpace as Variant = nil, BackgroundColor as NSColorQRX = nil) as picture",
        kPictureMember),
    QRX_METHOD_FLAGS(CopyPictureMask, "CopyMask as picture", kPictureMember),
    QRX_METHOD_FLAGS(CopyPictureWithMask, "CopyPictureWithMask(CGColorSpace as Variant = nil) as picture",
                     kPictureMember),
    QRX_METHOD(imageByScalingToSize1,
               "imageByScalingToSize(width as double, height as double) as NSImageQRX"),
    QRX_METHOD(imageByFadingToFraction, "imageByFadingToFraction(fraction as double) as NSImageQRX"),
    QRX_METHOD(imageByScalingToSize2,
               "imageByScalingToSize(width as double, height as double, fraction as double) as NSImageQRX"),
    QRX_METHOD(imageByScalingToSize3,
               "imageByScalingToSize(width as double, height as double, fraction as double, flip as boolean, "
               "proportionally as boolean) as NSImageQRX"),
    QRX_METHOD(GIFRepresentationQRX_MT, "GIFRepresentationMT as Memoryblock"),
    QRX_METHOD(BMPRepresentationQRX_MT, "BMPRepresentationMT as Memoryblock"),
    QRX_METHOD(PNGRepresentationQRX_MT, "PNGRepresentationMT as Memoryblock"),
    QRX_METHOD(JPEGRepresentationWithCompressionFactorQRX_MT,
               "JPEGRepresentationWithCompressionFactorMT(factor as double) as Memoryblock"),
    QRX_METHOD(JPEGRepresentationQRX_MT, "JPEGRepresentationMT as Memoryblock"),
    QRX_METHOD(TIFFRepresentation_MT, "TIFFRepresentationMT as Memoryblock"),
    QRX_METHOD(TIFFRepresentationUsingCompression_MT,
               "TIFFRepresentationUsingCompressionMT(comp as integer, factor as double) as Memoryblock"),
    QRX_METHOD(GIFRepresentationQRX, "GIFRepresentation as Memoryblock"),
    QRX_METHOD(BMPRepresentationQRX, "BMPRepresentation as Memoryblock"),
    QRX_METHOD(PNGRepresentationQRX, "PNGRepresentation as Memoryblock"),
    QRX_METHOD(JPEGRepresentationQRX, "JPEGRepresentation as Memoryblock"),
    QRX_METHOD(JPEGRepresentationWithCompressionFactorQRX,
               "JPEGRepresentationWithCompressionFactor(factor as double) as Memoryblock"),
    QRX_METHOD_FLAGS(ConstructorPicture, "Constructor(image as Picture, mask as picture = nil)",
                     kPictureMember),
    QRX_METHOD(ConstructorData, "Constructor(data as memoryblock)"),
    QRX_METHOD(ConstructorSize, "Constructor(width as double, height as double)"),
    QRX_METHOD(ConstructorEmpty, "Constructor"),
    QRX_METHOD(ConstructorFolderItem, "Constructor(file as folderitem)"),
    QRX_METHOD(RepresentationHeight, "RepresentationHeight(index as integer) as integer"),
    QRX_METHOD(RepresentationWidth, "RepresentationWidth(index as integer) as integer"),
    QRX_METHOD(representations, "representations as NSImageRepQRX()"),
    QRX_METHOD(TIFFRepresentation, "TIFFRepresentation as Memoryblock"),
    QRX_METHOD(TIFFRepresentationUsingCompression,
               "TIFFRepresentationUsingCompression(comp as integer, factor as double) as Memoryblock"),
    QRX_METHOD(setName, "setName(value as String) as Boolean"),
    QRX_METHOD(setSizeXY, "setSize(width as double, height as double)"),
    QRX_METHOD(initWithContentsOfURLfolderitem, "initWithContentsOfURL(file as folderitem) as boolean"),
    QRX_METHOD(initWithContentsOfURLstring, "initWithContentsOfURL(url as string) as boolean"),
    QRX_METHOD(initWithData, "initWithData(data as memoryblock) as boolean"),
    QRX_METHOD(initWithDataIgnoringOrientation,
               "initWithDataIgnoringOrientation(data as memoryblock) as boolean"),
    QRX_METHOD_FLAGS(initWithPicture, "initWithPicture(img as picture, mask as picture = nil) as boolean",
                     kPictureMember),
    QRX_METHOD(initWithSize, "initWithSize(width as double, height as double) as boolean"),
    QRX_METHOD(initWithPasteboard, "initWithPasteboard as boolean"),
    QRX_METHOD(initWithIconRef, "initWithIconRef(IconHandle as integer) as boolean"),
    QRX_METHOD(
        DrawIntoCGContextAtPoint,
        "DrawIntoCGContextAtPoint(cgcontext as integer, x as double, y as double, sx as double, sy as "
        "double, SourceW as double, SourceH as double, operation as integer, fraction as double) as boolean"),
    QRX_METHOD(DrawIntoCGContextAtRect,
               "DrawIntoCGContextAtRect(cgcontext as integer, x as double, y as double, w as double, h as "
               "double, SourceX as double, SourceY as double, SourceW as double, SourceH as double, "
               "operation as integer, fraction as double) as boolean"),
};

// Each row is one text of the form name=value. The numbers are those of AppKit's own cache mode
// and load status enumerations, so they must not be renumbered. The two groups count from 0
// independently: 0 is NSImageCacheDefault as well as NSImageLoadStatusCompleted, and only the
// context tells which is meant.
ConstantRecord gConstants[] = {
    QRX_CONSTANT("NSImageCacheDefault=0"),          QRX_CONSTANT("NSImageCacheAlways=1"),
    QRX_CONSTANT("NSImageCacheBySize=2"),           QRX_CONSTANT("NSImageCacheNever=3"),
    QRX_CONSTANT("NSImageLoadStatusCompleted=0"),   QRX_CONSTANT("NSImageLoadStatusCancelled=1"),
    QRX_CONSTANT("NSImageLoadStatusInvalidData=2"), QRX_CONSTANT("NSImageLoadStatusUnexpectedEOF=3"),
    QRX_CONSTANT("NSImageLoadStatusReadError=4"),
};

// These are called on the class, so the functions behind them get no self. Host and C++ names
// differ in places: imageWithContentsOfFile leads to imageWithContentsOfURLFile, and imageWithData
// splits by argument type into imageWithDataS for a string and imageWithDataM for a memoryblock.
// The rows at the end come from the QRX_IMAGE_NAMES list. An entry Foo there would become the
// function getFoo with the declaration "Foo as string", so a new name needs a matching getter but
// no row of its own.
MethodRecord gSharedMethods[] = {
    QRX_METHOD(
        imageWithCGImage,
        "imageWithCGImage(CGImage as variant, width as double = 0, height as double = 0) as NSImageQRX"),
    QRX_METHOD(imageWithDataS, "imageWithData(data as string) as NSImageQRX"),
    QRX_METHOD(imageWithDataM, "imageWithData(data as memoryblock) as NSImageQRX"),
    QRX_METHOD(imageWithContentsOfURLFile, "imageWithContentsOfFile(file as folderitem) as NSImageQRX"),
    QRX_METHOD(imageWithContentsOfPath, "imageWithContentsOfPath(path as string) as NSImageQRX"),
    QRX_METHOD(imageWithDataSMT, "imageWithDataMT(data as string) as NSImageQRX"),
    QRX_METHOD(imageWithDataMMT, "imageWithDataMT(data as memoryblock) as NSImageQRX"),
    QRX_METHOD(imageWithContentsOfURLFileMT, "imageWithContentsOfFileMT(file as folderitem) as NSImageQRX"),
    QRX_METHOD(imageWithContentsOfPathMT, "imageWithContentsOfPathMT(path as string) as NSImageQRX"),
    QRX_METHOD(imageWithContentsOfURL, "imageWithContentsOfURL(URL as string) as NSImageQRX"),
    QRX_METHOD(imageWithContentsOfURLMT, "imageWithContentsOfURLMT(URL as string) as NSImageQRX"),
    QRX_METHOD(imageWithHandle, "imageWithHandle(Handle as Integer) as NSImageQRX"),
    QRX_METHOD(imageUnfilteredFileTypes, "imageUnfilteredFileTypes as string()"),
    QRX_METHOD(imageUnfilteredPasteboardTypes, "imageUnfilteredPasteboardTypes as string()"),
    QRX_METHOD(imageFileTypes, "imageFileTypes as string()"),
    QRX_METHOD(imagePasteboardTypes, "imagePasteboardTypes as string()"),
    QRX_METHOD(imageTypes, "imageTypes as string()"),
    QRX_METHOD(imageUnfilteredTypes, "imageUnfilteredTypes as string()"),
    QRX_METHOD(imageNamed, "imageNamed(name as string) as NSImageQRX"),
    QRX_METHOD(canInitWithPasteboard, "canInitWithPasteboard as boolean"),
#define QRX_IMAGE_NAME_ROW(name) QRX_METHOD(get##name, #name " as string"),
    QRX_IMAGE_NAMES(QRX_IMAGE_NAME_ROW)
#undef QRX_IMAGE_NAME_ROW
};

}  // namespace

// The address of this record is also the key with which WrappedObject finds the native pointer
// inside a host object, so every lookup for this class has to pass this same record. It is not
// const, because registration adjusts dataSize in place. constinit has the compiler prove that the
// record is filled before any code runs, so no other static initializer can see it half built.
constinit REALclassDefinition NSImageClass = ClassRecord({
    .name = "NSImageQRX",
    .dataSize = sizeof(NSImage*),  // one native pointer; rounded up at registration
    .constructor = &NSImageConstructor,
    .destructor = &NSImageDestructor,
    .properties = gProperties,
    .methods = gMethods,
    .constants = gConstants,
    .sharedMethods = gSharedMethods,
});

// Keeps no note of earlier calls, so calling it once and early enough is up to the code that
// registers the class.
void PrepareImageClasses() {
  RegisterImageAdditions();
}

// The result is borrowed: nothing is retained, and the pointer is good only while the object keeps
// this image. Code that lets other host threads run in between must retain it first, as
// EncodeThreaded does. The result is nil for a nil object and also for an object that has no image
// yet, so callers test it before calling a method on it. The static_cast checks nothing; it relies
// on the slot of this class holding an NSImage and no other kind of object.
NSImage* ImageOf(REALobject self) {
  return self ? static_cast<NSImage*>(WrappedObject(self, NSImageClass)) : nullptr;
}

// Makes no image. The slot is filled later, by a Constructor, by an init method or by code that
// wraps an existing image, so between this hook and that step ImageOf gives nil.
void NSImageConstructor(REALobject self) {
  GuardedCocoaInit();
}

// As the constructor hook makes no image, the slot passed on here is not certain to hold one.
void NSImageDestructor(REALobject self) {
  GuardedFull([&] { DropWrappedObject(WrappedObject(self, NSImageClass)); });
}

// A constructor has no result, so the false that initWithData gives on failure is dropped here.
// Host code that must know whether the data could be decoded can call initWithData itself. This
// route replaces an image the object already has, where ConstructorEmpty raises an exception.
void ConstructorData(REALobject self, REALmemoryBlock data) {
  initWithData(self, data);
}

// Gives an image with a size but no representations yet. Constructor(100, 50) reaches
// initWithSize, which narrows the pair to an NSSize of 100 by 50 and starts a fresh NSImage with
// it. The result is dropped, as in ConstructorData.
void ConstructorSize(REALobject self, double width, double height) {
  initWithSize(self, width, height);
}

// The file is turned into a file URL and loaded through initWithContentsOfURL, not by its path.
// Unlike the shared imageWithContentsOfFile, this route makes no nil test of its own that raises a
// NilObjectException.
void ConstructorFolderItem(REALobject self, REALfolderItem file) {
  initWithContentsOfURLfolderitem(self, file);
}

// Does the work itself instead of calling an init method, and is the one constructor here that
// refuses an object which already has an image.
void ConstructorEmpty(REALobject self) {
  // Bound by reference, so the test and the replacement below both work on the object's own field
  // and not on a copy of the pointer.
  NSObject*& slot = WrappedObject(self, NSImageClass);
  if (slot) {
    RaiseException("UnsupportedOperationException",
                   "Constructor called too often. Object is already initialized.");
    // RaiseException comes back to its caller, so this return is what keeps the existing image:
    // without it the code would go on and replace it.
    return;
  }
  // alloc and init give a reference that the caller owns. It goes straight to ReplaceWrappedObject
  // together with the slot, so there is nothing to release here.
  GuardedFull([&] { ReplaceWrappedObject(slot, NSImage::alloc()->init(), self); });
}

}  // namespace nsimageqrx::image
