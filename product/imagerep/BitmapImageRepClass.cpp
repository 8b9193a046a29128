// NSBitmapImageRepQRX: the host class around an NSBitmapImageRep. Its
// layout getters, its CGImage and colour space, construction from a host
// picture, from raw parameters and from encoded data, the encoders with
// option dictionaries, valueForProperty, and the option keys.
//
// The bitmap is the pointer at byte offset 24 in every member.
#include "RepClasses.h"
#include "RepSupport.h"

#include <convert/HostValues.h>
#include <convert/ObjectValues.h>
#include <picture/PictureEditor.h>
#include <picture/PictureToImage.h>
#include <plugin/Accessors.h>
#include <plugin/ClassTables.h>
#include <plugin/Glue.h>
#include <plugin/Guard.h>
#include <plugin/HostRef.h>
#include <plugin/NativeInit.h>
#include <plugin/Strings.h>

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSColorSpace.h>
#include <AppKit/NSImage.h>
#include <CoreGraphics/CGImage.h>
#include <Foundation/NSArray.h>

#include <cstdint>

namespace nsimageqrx::imagerep {
namespace {

// Lets host code read, build and encode an NSBitmapImageRep. The tables at the end tie host
// declarations to the functions above them; a call arrives with the host object, Bitmap takes the
// native pointer out of it, and the answer goes back as a host value. Constructors put a fresh
// bitmap into the object they are given, while the shared factories wrap one in a new object. The
// pointer lives in the NSImageRepQRX part of the object, so members inherited from there act on
// the same bitmap. Bodies run under a light, full or pool guard, depending on what they create;
// the key getters need none.
NSBitmapImageRep* Bitmap(REALobject self) {
  return RepOf<NSBitmapImageRep>(self);
}

using Integers = IntegerAccessors<&Bitmap>;

// The value is a sum of the bitmap format flags listed among the constants: alpha first (1) with
// floating-point samples (4) reads as 5.
RBInteger bitmapFormat(REALobject self, RBInteger) {
  return GuardedLight([&]() -> RBInteger {
    return static_cast<RBInteger>(objc_send(Bitmap(self), &NSBitmapImageRep::bitmapFormat));
  });
}
RBBoolean isPlanar(REALobject self, RBInteger) {
  return GuardedLight(
      [&]() -> RBBoolean { return objc_send(Bitmap(self), &NSBitmapImageRep::isPlanar) ? 1 : 0; });
}
REALobject colorSpace(REALobject self, RBInteger) {
  return GuardedLight(
      [&] { return NewNSColorSpaceQRX(objc_send(Bitmap(self), &NSBitmapImageRep::colorSpace)); });
}
// The pointer leads into the bitmap's own memory and is not a copy, so it is good only while the
// bitmap lives. For planar data it points at the first plane.
void* bitmapData(REALobject self, RBInteger) {
  return GuardedLight([&]() -> void* { return objc_send(Bitmap(self), &NSBitmapImageRep::bitmapData); });
}

REALobject CGImageGetter(REALobject self, RBInteger) {
  return Guarded(kGuardPool, [&]() -> REALobject {
    // The image is borrowed from the bitmap, so this function does not release it.
    CGImageRef image = objc_send(Bitmap(self), &NSBitmapImageRep::CGImage);
    if (!image) return nullptr;
    // The new object is held by a reference that lets go of it on an early exit; release() at the
    // end passes it to the host instead.
    HostObjectRef object = HostObjectRef::adopt(REALnewInstance("CGImageQRX"));
    if (!object) return nullptr;
    HoldInCFWrapper(object.get(), image);
    return object.release();
  });
}

// A CGImage of a host picture, with a reference for the caller: what the
// host renders, else the picture with its mask through the picture bridge,
// else a fresh 32-bit copy of it (and its mask) rendered the same two ways.
CGImageRef CGImageOfPicture(REALpicture picture) {
  // What the host renders itself is tried first, because the later ways need a mask or a full copy
  // of the picture. A success returns at once, and the caller owns the reference.
  if (CGImageRef image = REALCopyPictureCGImage(picture)) return image;
  {
    // The inner block gives the mask back before the slower copy below begins.
    HostObjectRef mask = HostObjectRef::adopt(REALGetPictureMask(picture, true));
    if (CGImageRef image = CreateCGImageInternal(picture, mask.get())) return image;
  }
  std::int32_t width = 0;
  std::int32_t height = 0;
  // A property that cannot be read counts as 0, so the size test below refuses it together with
  // empty pictures.
  if (!REALGetPropValueInt32(picture, "Width", &width)) width = 0;
  if (!REALGetPropValueInt32(picture, "Height", &height)) height = 0;
  if (width < 1 || height < 1) return nullptr;
  HostObjectRef copy = HostObjectRef::adopt(REALNewPicture(width, height, 32));
  if (!copy) return nullptr;
  // Source and target rectangles are the same size, so the pixels are copied without scaling. A
  // picture of 40 by 30 is drawn from 0, 0, 40, 30 to 0, 0, 40, 30.
  GraphicsDrawPicture(copy.get(), picture, 0, 0, width, height, 0, 0, width, height);
  // The source is asked for its mask with false here, and may have none; the copy's mask is then
  // left undrawn.
  if (HostObjectRef mask = HostObjectRef::adopt(REALGetPictureMask(picture, false))) {
    HostObjectRef copyMask = HostObjectRef::adopt(REALGetPictureMask(copy.get(), true));
    if (copyMask) GraphicsDrawPicture(copyMask.get(), mask.get(), 0, 0, width, height, 0, 0, width, height);
  }
  // Both ways are tried again on the copy, in the same order. If the second fails too, the caller
  // gets null and must test for it.
  if (CGImageRef image = REALCopyPictureCGImage(copy.get())) return image;
  HostObjectRef copyMask = HostObjectRef::adopt(REALGetPictureMask(copy.get(), true));
  return CreateCGImageInternal(copy.get(), copyMask.get());
}

void ConstructorPicture(REALobject self, REALpicture picture) {
  // A missing picture is refused before the guard is entered, and the object keeps what it held.
  if (!picture) {
    RaiseException("NilObjectException", "Image is nil");
    return;
  }
  GuardedFull([&] {
    // A picture no CGImage can be made of (a console application's, when
    // the host renders none) is no image here.
    NSRef<CGImage> image = NSRef<CGImage>::adopt(CGImageOfPicture(picture));
    // The object is touched only after this test, so a picture that cannot be converted leaves it
    // as it was.
    if (!image) {
      RaiseException("NilObjectException", "Image is nil");
      return;
    }
    // The bitmap comes with a reference that goes to the object below, while the CGImage reference
    // is dropped at the end of this body.
    NSBitmapImageRep* bitmap = AllocInit<NSBitmapImageRep>(
        [&](NSBitmapImageRep* fresh) { return fresh->initWithCGImage(image.get()); });
    // Replacing, rather than just storing, deals with a bitmap the object may already hold when
    // the constructor is called again.
    ReplaceWrappedObject(WrappedObject(self), bitmap, self);
  });
}

// The numbers must agree with one another, or Cocoa gives no bitmap. Four samples of 8 bits make
// 32 bits per pixel, and 100 such pixels need at least 400 bytes per row. Passing 0 for
// bytesPerRow or bitsPerPixel lets Cocoa work it out. The samples are interleaved, since the
// planar argument is fixed at false.
void initWithBitmapDataPlanes(REALobject self, RBInteger pixelsWide, RBInteger pixelsHigh,
                              RBInteger bitsPerSample, RBInteger samplesPerPixel, RBBoolean hasAlpha,
                              REALstring colorSpaceName, RBInteger bytesPerRow, RBInteger bitsPerPixel) {
  GuardedLight([&] {
    NSString* name = AutoreleasedNSString(colorSpaceName);
    StoreRep(self, AllocInit<NSBitmapImageRep>([&](NSBitmapImageRep* fresh) {
               // No planes: the bitmap owns its memory.
               return fresh->initWithBitmapDataPlanes(nullptr, pixelsWide, pixelsHigh, bitsPerSample,
                                                      samplesPerPixel, hasAlpha != 0, false, name,
                                                      bytesPerRow, bitsPerPixel);
             }));
  });
}

void initWithData(REALobject self, REALmemoryBlock data) {
  GuardedLight([&] {
    // The host's memory block is turned into an NSData first, as Cocoa's initialiser takes nothing
    // else.
    NSData* bytes = NewNSData(data);
    StoreRep(self, AllocInit<NSBitmapImageRep>(
                       [&](NSBitmapImageRep* fresh) { return fresh->initWithData(bytes); }));
  });
}

RBBoolean canBeCompressedUsing(REALobject self, RBInteger compression) {
  return GuardedLight([&]() -> RBBoolean {
    // The host's number is cast straight to Cocoa's type, which is why the NSTIFFCompression
    // constants below carry Cocoa's values: 5 asks about LZW.
    return objc_send(Bitmap(self), &NSBitmapImageRep::canBeCompressedUsing,
                     static_cast<NSTIFFCompression>(compression))
               ? 1
               : 0;
  });
}

// Retagging keeps the sample values and changes only the colour space they are read in, so colours
// may look different afterwards. The result is a separate object and self keeps its own tag.
REALobject bitmapImageRepByRetaggingWithColorSpace(REALobject self, REALobject newSpace) {
  return GuardedLight([&] {
    // The cast checks the class, so an object that wraps something other than a colour space ends
    // up as null.
    NSColorSpace* space = newSpace ? objc_cast<NSColorSpace>(WrappedObject(newSpace)) : nullptr;
    return NewNSBitmapImageRepQRX(
        objc_send(Bitmap(self), &NSBitmapImageRep::bitmapImageRepByRetaggingWithColorSpace, space));
  });
}

REALmemoryBlock TIFFRepresentation(REALobject self) {
  return GuardedLight([&] {
    // The typed pointer selects the form that takes no arguments.
    NSData* (NSBitmapImageRep::*tiff)() = &NSBitmapImageRep::TIFFRepresentation;
    return NSDataRB(objc_send(Bitmap(self), tiff));
  });
}

// Cocoa answers with an object whose class depends on the key, so the result is turned into a host
// variant. The keys are the strings that the shared NSImage... methods return.
REALobject valueForProperty(REALobject self, REALstring key) {
  return GuardedLight([&] {
    return NewVariantFromNSObject(
        objc_send(Bitmap(self), &NSBitmapImageRep::valueForProperty, AutoreleasedNSString(key)));
  });
}
// This is the assigning half of valueForProperty; the host's variant is turned into a Cocoa object
// before it is stored.
void setProperty(REALobject self, REALstring key, REALvariant value) {
  GuardedLight([&] {
    objc_send(Bitmap(self), &NSBitmapImageRep::setProperty, AutoreleasedNSString(key),
              GetVariantAsNSObject(value));
  });
}

// The file type is a template parameter, so each format becomes a function of its own that a
// method table can point at, with no extra argument from the host.
template <NSBitmapImageFileType Type>
REALmemoryBlock EncodeWithProperties(REALobject self, REALobject properties) {
  return Guarded(kGuardPool, [&]() -> REALmemoryBlock {
    NSBitmapImageRep* bitmap = Bitmap(self);
    // Testing first avoids building the options dictionary for an object without a bitmap.
    if (!bitmap) return nullptr;
    // The encoded bytes become a host memory block while the pool is still open, so the result
    // does not depend on the autoreleased data.
    return NSDataRB(bitmap->representationUsingType(Type, NewNSDictionary(properties)));
  });
}

REALobject imageRepWithData(REALmemoryBlock data) {
  // The data and the representation are autoreleased: a pool of its own.
  return Guarded(kGuardInit | kGuardPool,
                 [&] { return NewNSBitmapImageRepQRX(NSBitmapImageRep::imageRepWithData(NewNSData(data))); });
}

// Autoreleases: the caller holds a pool.
REALobject BitmapOfCGImage(CGImageRef image) {
  // AllocInit gives an owned reference and objc_autorelease hands it to the pool. The wrapper must
  // have its own hold on the bitmap before that pool closes.
  NSBitmapImageRep* bitmap = objc_autorelease(
      AllocInit<NSBitmapImageRep>([&](NSBitmapImageRep* fresh) { return fresh->initWithCGImage(image); }));
  return NewNSBitmapImageRepQRX(bitmap);
}

REALobject imageRepWithCGImage(REALvariant value) {
  // The variant is unpacked before the guard starts; the text is for the error about a missing
  // image, and a null result ends the call.
  CGImageRef image = CGImageArgument(value, "CGImage is nil");
  if (!image) return nullptr;
  return Guarded(kGuardInit | kGuardPool, [&] { return BitmapOfCGImage(image); });
}

REALobject imageRepWithCGImageHandle(RBInteger handle) {
  // Zero raises an exception, whereas a handle to an object of another class just gives nil
  // further down. The handle has to belong to a living object, because the class check reads it.
  if (handle == 0) {
    RaiseException("NilObjectException", "CGImage is nil");
    return nullptr;
  }
  return Guarded(kGuardInit | kGuardPool, [&]() -> REALobject {
    // A living native object of another class (the Handle of a
    // representation, say) is not taken for an image.
    CGImageRef image = objc_cast<CGImage>(reinterpret_cast<NSObject*>(handle));
    return image ? BitmapOfCGImage(image) : nullptr;
  });
}

// The option keys, as host strings; they need no guard.
template <NSString* const* Key>
REALstring KeyString() {
  // The constant's address is the template argument, which gives every key a function without
  // parameters. Its value is read at the time of the call, and a null one answers nil.
  return *Key ? CFString2RBString(*Key) : nullptr;
}

constexpr REALword kPictureMember = kREALConsoleSafeMarker;  // 4 on hosts that know pictures

// Plain integer properties share the Integers accessor; the others need a conversion or a new
// object and have functions of their own.
REALproperty gProperties[] = {
    QRX_READONLY("bitsPerPixel", "Integer", Integers::Get<&NSBitmapImageRep::bitsPerPixel>),
    QRX_READONLY("bytesPerRow", "Integer", Integers::Get<&NSBitmapImageRep::bytesPerRow>),
    QRX_READONLY("bytesPerPlane", "Integer", Integers::Get<&NSBitmapImageRep::bytesPerPlane>),
    QRX_READONLY("samplesPerPixel", "Integer", Integers::Get<&NSBitmapImageRep::samplesPerPixel>),
    QRX_READONLY("isPlanar", "Boolean", isPlanar),
    QRX_READONLY("numberOfPlanes", "Integer", Integers::Get<&NSBitmapImageRep::numberOfPlanes>),
    QRX_READONLY("bitmapFormat", "Integer", bitmapFormat),
    QRX_READONLY("colorSpace", "NSColorSpaceQRX", colorSpace),
    QRX_READONLY("bitmapData", "Ptr", bitmapData),
    QRX_READONLY("CGImage", "variant", CGImageGetter),
};

// Three entries are called Constructor and the host picks one by its parameters, so their
// declarations must stay distinct. TIFFRepresentation is likewise listed both without parameters
// and with an options dictionary. Only the picture constructor carries a flag, which restricts it
// to hosts that know pictures.
MethodRecord gMethods[] = {
    QRX_METHOD_FLAGS(ConstructorPicture, "Constructor(pic as Picture)", kPictureMember),
    QRX_METHOD(
        initWithBitmapDataPlanes,
        "Constructor(pixelsWide as integer, pixelsHigh as integer, bitsPerSample as integer, "
        "samplesPerPixel as integer, hasAlpha as boolean, colorSpaceName as string, bytesPerRow as integer, "
        "bitsPerPixel as integer)"),
    QRX_METHOD(initWithData, "Constructor(data as Memoryblock)"),
    QRX_METHOD(canBeCompressedUsing, "canBeCompressedUsing(compression as integer) as Boolean"),
    QRX_METHOD(bitmapImageRepByRetaggingWithColorSpace,
               "bitmapImageRepByRetaggingWithColorSpace(newSpace as NSColorSpaceQRX) as NSBitmapImageRepQRX"),
    QRX_METHOD(TIFFRepresentation, "TIFFRepresentation as Memoryblock"),
    QRX_METHOD_ASSIGNS(valueForProperty, setProperty, "valueForProperty(key as string) as Variant"),
    QRX_METHOD(EncodeWithProperties<NSPNGFileType>,
               "PNGRepresentation(properties as dictionary = nil) as Memoryblock"),
    QRX_METHOD(EncodeWithProperties<NSGIFFileType>,
               "GIFRepresentation(properties as dictionary = nil) as Memoryblock"),
    QRX_METHOD(EncodeWithProperties<NSBMPFileType>,
               "BMPRepresentation(properties as dictionary = nil) as Memoryblock"),
    QRX_METHOD(EncodeWithProperties<NSJPEGFileType>,
               "JPEGRepresentation(properties as dictionary = nil) as Memoryblock"),
    QRX_METHOD(EncodeWithProperties<NSTIFFFileType>,
               "TIFFRepresentation(properties as dictionary = nil) as Memoryblock"),
};

// The values are written out as text for the host and are not checked against Cocoa's headers.
// Since canBeCompressedUsing casts them straight to Cocoa's type, each number has to equal the
// Cocoa one.
ConstantRecord gConstants[] = {
    QRX_CONSTANT("NSTIFFCompressionNone = 1"),
    QRX_CONSTANT("NSTIFFCompressionCCITTFAX3 = 3"),
    QRX_CONSTANT("NSTIFFCompressionCCITTFAX4 = 4"),
    QRX_CONSTANT("NSTIFFCompressionLZW = 5"),
    QRX_CONSTANT("NSTIFFCompressionJPEG = 6"),
    QRX_CONSTANT("NSTIFFCompressionNEXT = 32766"),
    QRX_CONSTANT("NSTIFFCompressionPackBits = 32773"),
    QRX_CONSTANT("NSTIFFCompressionOldJPEG = 32865"),
    QRX_CONSTANT("NSTIFFFileType = 0"),
    QRX_CONSTANT("NSBMPFileType = 1"),
    QRX_CONSTANT("NSGIFFileType = 2"),
    QRX_CONSTANT("NSJPEGFileType = 3"),
    QRX_CONSTANT("NSPNGFileType = 4"),
    QRX_CONSTANT("NSJPEG2000FileType = 5"),
    QRX_CONSTANT("NSImageRepLoadStatusUnknownType = -1"),
    QRX_CONSTANT("NSImageRepLoadStatusReadingHeader = -2"),
    QRX_CONSTANT("NSImageRepLoadStatusWillNeedAllData = -3"),
    QRX_CONSTANT("NSImageRepLoadStatusInvalidData = -4"),
    QRX_CONSTANT("NSImageRepLoadStatusUnexpectedEOF = -5"),
    QRX_CONSTANT("NSImageRepLoadStatusCompleted = -6"),
    QRX_CONSTANT("NSAlphaFirstBitmapFormat = 1"),
    QRX_CONSTANT("NSAlphaNonpremultipliedBitmapFormat = 2"),
    QRX_CONSTANT("NSFloatingPointSamplesBitmapFormat = 4"),
};

// These are called on the class, so their functions take no self. The host's name can differ from
// the function's: imageRepWithCGImageRef leads to imageRepWithCGImageHandle, which takes the image
// as an Integer.
MethodRecord gSharedMethods[] = {
    QRX_METHOD(imageRepWithData, "imageRepWithData(data as Memoryblock) as NSBitmapImageRepQRX"),
    QRX_METHOD(imageRepWithCGImage, "imageRepWithCGImage(CGImage as variant) as NSBitmapImageRepQRX"),
    QRX_METHOD(imageRepWithCGImageHandle,
               "imageRepWithCGImageRef(CGImageHandle as Integer) as NSBitmapImageRepQRX"),
    QRX_METHOD(KeyString<&NSImageCompressionMethod>, "NSImageCompressionMethod as string"),
    QRX_METHOD(KeyString<&NSImageCompressionFactor>, "NSImageCompressionFactor as string"),
    QRX_METHOD(KeyString<&NSImageDitherTransparency>, "NSImageDitherTransparency as string"),
    QRX_METHOD(KeyString<&NSImageRGBColorTable>, "NSImageRGBColorTable as string"),
    QRX_METHOD(KeyString<&NSImageInterlaced>, "NSImageInterlaced as string"),
    QRX_METHOD(KeyString<&NSImageColorSyncProfileData>, "NSImageColorSyncProfileData as string"),
    QRX_METHOD(KeyString<&NSImageFrameCount>, "NSImageFrameCount as string"),
    QRX_METHOD(KeyString<&NSImageCurrentFrame>, "NSImageCurrentFrame as string"),
    QRX_METHOD(KeyString<&NSImageCurrentFrameDuration>, "NSImageCurrentFrameDuration as string"),
    QRX_METHOD(KeyString<&NSImageLoopCount>, "NSImageLoopCount as string"),
    QRX_METHOD(KeyString<&NSImageGamma>, "NSImageGamma as string"),
    QRX_METHOD(KeyString<&NSImageProgressive>, "NSImageProgressive as string"),
    QRX_METHOD(KeyString<&NSImageEXIFData>, "NSImageEXIFData as string"),
    QRX_METHOD(KeyString<&NSImageFallbackBackgroundColor>, "NSImageFallbackBackgroundColor as string"),
};

}  // namespace

// A subclass of NSImageRepQRX: no instance data of its own (it uses the base
// class's pointer) and the base class's hooks.
constinit REALclassDefinition NSBitmapImageRepClass = ClassRecord({
    .name = "NSBitmapImageRepQRX",
    .superName = "NSImageRepQRX",
    .properties = gProperties,
    .methods = gMethods,
    .constants = gConstants,
    .sharedMethods = gSharedMethods,
});

}  // namespace nsimageqrx::imagerep
