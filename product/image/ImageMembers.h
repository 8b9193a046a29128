// The functions behind the members of NSImageQRX, as the host calls them.
#pragma once

#include <plugin/HostTypes.h>

// Gives the host plain functions for reaching an NSImage: instance members take the object as
// self, property accessors add a param after it, and the factories, type lists and name getters
// take no self. ImageOf finds the image behind an object, and the property bodies go through it,
// so an object without an image answers 0, false or nil. The constructors and init functions fill
// an object that exists already, whereas the factories hand back an object. The standard names
// come from one macro list, which the implementation expands a second time to produce the bodies.
class NSImage;

namespace nsimageqrx::image {

// The image an NSImageQRX object holds, or nil.
NSImage* ImageOf(REALobject self);

// Properties: getter (object, parameter) and setter (object, parameter, value).
RBInteger cacheMode(REALobject self, RBInteger param);
// The number is cast to NSImageCacheMode and passed on, so it has to be one of Cocoa's own cache
// mode values.
void setCacheMode(REALobject self, RBInteger param, RBInteger value);
// This pair and the other Boolean pairs are defined by a macro that uses one word both for the
// host function and for the NSImage method it calls. The names here must therefore stay equal to
// Cocoa's.
RBBoolean isTemplate(REALobject self, RBInteger param);
void setTemplate(REALobject self, RBInteger param, RBBoolean value);
// The result is a new host object built from a copy of the size, so changing it leaves the image
// alone until it is assigned through setSize.
REALobject size(REALobject self, RBInteger param);
void setSize(REALobject self, RBInteger param, REALobject value);
// This is the image's size in Cocoa's drawing units, not its pixels. An image of height 16 whose
// representation is 32 pixels high answers 16 here and 32 from RepresentationHeight.
double height(REALobject self, RBInteger param);
double width(REALobject self, RBInteger param);
RBBoolean isFlipped(REALobject self, RBInteger param);
void setFlipped(REALobject self, RBInteger param, RBBoolean value);
// Validity can only be read, so this getter is written out by hand and has no setter.
RBBoolean isValid(REALobject self, RBInteger param);
// The property is read-only; a name is given through the setName method, which can report a
// refusal.
REALstring name(REALobject self, RBInteger param);
// This and the next three measure the representations in pixels, so they can differ from width and
// height.
RBInteger MinimumWidth(REALobject self, RBInteger param);
RBInteger MinimumHeight(REALobject self, RBInteger param);
RBInteger MaximumWidth(REALobject self, RBInteger param);
RBInteger MaximumHeight(REALobject self, RBInteger param);
RBInteger representationsCount(REALobject self, RBInteger param);
RBBoolean cacheDepthMatchesImageDepth(REALobject self, RBInteger param);
void setCacheDepthMatchesImageDepth(REALobject self, RBInteger param, RBBoolean value);
RBBoolean usesEPSOnResolutionMismatch(REALobject self, RBInteger param);
void setUsesEPSOnResolutionMismatch(REALobject self, RBInteger param, RBBoolean value);
RBBoolean prefersColorMatch(REALobject self, RBInteger param);
void setPrefersColorMatch(REALobject self, RBInteger param, RBBoolean value);
REALstring accessibilityDescription(REALobject self, RBInteger param);
void setAccessibilityDescription(REALobject self, RBInteger param, REALstring value);
REALobject backgroundColor(REALobject self, RBInteger param);
// A nil value reaches Cocoa as a nil colour; it does not leave the old colour in place.
void setBackgroundColor(REALobject self, RBInteger param, REALobject value);
RBBoolean isCachedSeparately(REALobject self, RBInteger param);
void setCachedSeparately(REALobject self, RBInteger param, RBBoolean value);
RBBoolean isDataRetained(REALobject self, RBInteger param);
void setDataRetained(REALobject self, RBInteger param, RBBoolean value);
RBBoolean matchesOnMultipleResolution(REALobject self, RBInteger param);
void setMatchesOnMultipleResolution(REALobject self, RBInteger param, RBBoolean value);
RBBoolean scalesWhenResized(REALobject self, RBInteger param);
void setScalesWhenResized(REALobject self, RBInteger param, RBBoolean value);

// Simple methods.
void cancelIncrementalLoad(REALobject self);
// Cocoa drops its cached drawing of the image, so the next draw starts from the representations
// again. Call it after changing what a representation holds.
void recache(REALobject self);
// The rep argument must be an NSImageRepQRX, because its native pointer is read from the place
// where that class keeps it.
void addRepresentation(REALobject self, REALobject rep);
void removeRepresentation(REALobject self, REALobject rep);
// Indexes start at 0. With two representations 0 and 1 are valid, while 2 or -1 raises an
// out-of-bounds exception. An object without an image answers 0 and raises nothing.
RBInteger RepresentationHeight(REALobject self, RBInteger index);
RBInteger RepresentationWidth(REALobject self, RBInteger index);
// False means that the object holds no image or that Cocoa refused the name, as it does when
// another image has it.
bool setName(REALobject self, REALstring value);
// Does the same as setSize, but takes two numbers in place of a size object.
void setSizeXY(REALobject self, double width, double height);

// Derived images and drawing.
REALobject imageByScalingToSize1(REALobject self, double width, double height);
REALobject imageByFadingToFraction(REALobject self, double fraction);
REALobject imageByScalingToSize2(REALobject self, double width, double height, double fraction);
REALobject imageByScalingToSize3(REALobject self, double width, double height, double fraction,
                                 RBBoolean flip, RBBoolean proportionally);
REALarray representations(REALobject self);
bool DrawIntoCGContextAtPoint(REALobject self, RBInteger cgcontext, double x, double y, double sx, double sy,
                              double sourceW, double sourceH, RBInteger operation, double fraction);
// Unlike the point form, this one takes a target width and height as well as the origin of the
// source rectangle.
bool DrawIntoCGContextAtRect(REALobject self, RBInteger cgcontext, double x, double y, double w, double h,
                             double sourceX, double sourceY, double sourceW, double sourceH,
                             RBInteger operation, double fraction);

// Life of an instance.
void NSImageConstructor(REALobject self);
void NSImageDestructor(REALobject self);
// The constructors return nothing; initWithData takes the same memory block and reports success as
// a bool.
void ConstructorData(REALobject self, REALmemoryBlock data);
void ConstructorSize(REALobject self, double width, double height);
void ConstructorEmpty(REALobject self);
void ConstructorFolderItem(REALobject self, REALfolderItem file);

// Loading: shared factories.
REALobject imageWithCGImage(REALvariant cgImage, double width, double height);
// The endings S and M tell a string argument from a memory block.
REALobject imageWithDataS(REALstring data);
REALobject imageWithDataM(REALmemoryBlock data);
REALobject imageWithContentsOfURLFile(REALfolderItem file);
REALobject imageWithContentsOfPath(REALstring path);
// The functions ending in MT take and return the same types as their namesakes without it.
REALobject imageWithDataSMT(REALstring data);
REALobject imageWithDataMMT(REALmemoryBlock data);
REALobject imageWithContentsOfURLFileMT(REALfolderItem file);
REALobject imageWithContentsOfPathMT(REALstring path);
REALobject imageWithContentsOfURL(REALstring url);
REALobject imageWithContentsOfURLMT(REALstring url);
REALobject imageWithHandle(RBInteger handle);

// Type lists and named images.
REALarray imageUnfilteredFileTypes();
// The type lists are built anew on each call, so the caller may change the array it gets without
// touching Cocoa's list.
REALarray imageFileTypes();
REALarray imageTypes();
REALarray imageUnfilteredTypes();
// Cocoa does the lookup, so a name given to an image with setName can be found here as well as a
// system name.
REALobject imageNamed(REALstring name);
REALarray imageUnfilteredPasteboardTypes();
REALarray imagePasteboardTypes();
// Asks about the general pasteboard and needs no object, so it can be called before one is made
// for initWithPasteboard.
bool canInitWithPasteboard();
// The sixty standard image names, in table order; each has a getter
// get<name> returning its text (nil where the system lacks it).
#define QRX_IMAGE_NAMES(X)                       \
  X(NSImageNameQuickLookTemplate)                \
  X(NSImageNameBluetoothTemplate)                \
  X(NSImageNameIChatTheaterTemplate)             \
  X(NSImageNameSlideshowTemplate)                \
  X(NSImageNameActionTemplate)                   \
  X(NSImageNameSmartBadgeTemplate)               \
  X(NSImageNameIconViewTemplate)                 \
  X(NSImageNameListViewTemplate)                 \
  X(NSImageNameColumnViewTemplate)               \
  X(NSImageNameFlowViewTemplate)                 \
  X(NSImageNamePathTemplate)                     \
  X(NSImageNameInvalidDataFreestandingTemplate)  \
  X(NSImageNameLockLockedTemplate)               \
  X(NSImageNameLockUnlockedTemplate)             \
  X(NSImageNameGoRightTemplate)                  \
  X(NSImageNameGoLeftTemplate)                   \
  X(NSImageNameRightFacingTriangleTemplate)      \
  X(NSImageNameLeftFacingTriangleTemplate)       \
  X(NSImageNameAddTemplate)                      \
  X(NSImageNameRemoveTemplate)                   \
  X(NSImageNameRevealFreestandingTemplate)       \
  X(NSImageNameFollowLinkFreestandingTemplate)   \
  X(NSImageNameEnterFullScreenTemplate)          \
  X(NSImageNameExitFullScreenTemplate)           \
  X(NSImageNameStopProgressTemplate)             \
  X(NSImageNameStopProgressFreestandingTemplate) \
  X(NSImageNameRefreshTemplate)                  \
  X(NSImageNameRefreshFreestandingTemplate)      \
  X(NSImageNameBonjour)                          \
  X(NSImageNameComputer)                         \
  X(NSImageNameFolderBurnable)                   \
  X(NSImageNameFolderSmart)                      \
  X(NSImageNameFolder)                           \
  X(NSImageNameNetwork)                          \
  X(NSImageNameDotMac)                           \
  X(NSImageNameMobileMe)                         \
  X(NSImageNameMultipleDocuments)                \
  X(NSImageNameUserAccounts)                     \
  X(NSImageNamePreferencesGeneral)               \
  X(NSImageNameAdvanced)                         \
  X(NSImageNameInfo)                             \
  X(NSImageNameFontPanel)                        \
  X(NSImageNameColorPanel)                       \
  X(NSImageNameUser)                             \
  X(NSImageNameUserGroup)                        \
  X(NSImageNameEveryone)                         \
  X(NSImageNameUserGuest)                        \
  X(NSImageNameMenuOnStateTemplate)              \
  X(NSImageNameMenuMixedStateTemplate)           \
  X(NSImageNameApplicationIcon)                  \
  X(NSImageNameTrashEmpty)                       \
  X(NSImageNameTrashFull)                        \
  X(NSImageNameHomeTemplate)                     \
  X(NSImageNameBookmarksTemplate)                \
  X(NSImageNameCaution)                          \
  X(NSImageNameStatusAvailable)                  \
  X(NSImageNameStatusPartiallyAvailable)         \
  X(NSImageNameStatusUnavailable)                \
  X(NSImageNameStatusNone)                       \
  X(NSImageNameShareTemplate)
// Pastes the name onto get: NSImageNameFolder becomes the declaration of getNSImageNameFolder.
#define QRX_IMAGE_NAME_GETTER(name) REALstring get##name();
// The implementation applies the same list with a macro that emits bodies taking the address of
// the constant. A new entry must therefore name a declared NSString constant, and it gains its
// declaration and its definition together.
QRX_IMAGE_NAMES(QRX_IMAGE_NAME_GETTER)
#undef QRX_IMAGE_NAME_GETTER

// Loading: init methods.
bool initWithContentsOfURLfolderitem(REALobject self, REALfolderItem file);
bool initWithContentsOfURLstring(REALobject self, REALstring url);
bool initWithData(REALobject self, REALmemoryBlock data);
bool initWithDataIgnoringOrientation(REALobject self, REALmemoryBlock data);
bool initWithSize(REALobject self, double width, double height);
bool initWithPasteboard(REALobject self);
bool initWithIconRef(REALobject self, RBInteger iconHandle);

// Encodings, direct and threaded.
REALmemoryBlock GIFRepresentationQRX(REALobject self);
REALmemoryBlock BMPRepresentationQRX(REALobject self);
REALmemoryBlock PNGRepresentationQRX(REALobject self);
REALmemoryBlock JPEGRepresentationQRX(REALobject self);
REALmemoryBlock TIFFRepresentation(REALobject self);
REALmemoryBlock JPEGRepresentationWithCompressionFactorQRX(REALobject self, double factor);
// The compression is a plain number here; NSBitmapImageRepQRX publishes the NSTIFFCompression
// values, for example 5 for LZW.
REALmemoryBlock TIFFRepresentationUsingCompression(REALobject self, RBInteger compression, double factor);
// The functions ending in _MT mirror the direct ones above, with the same arguments and results,
// so a change to one signature belongs in both.
REALmemoryBlock GIFRepresentationQRX_MT(REALobject self);
REALmemoryBlock BMPRepresentationQRX_MT(REALobject self);
REALmemoryBlock PNGRepresentationQRX_MT(REALobject self);
REALmemoryBlock JPEGRepresentationWithCompressionFactorQRX_MT(REALobject self, double factor);
REALmemoryBlock JPEGRepresentationQRX_MT(REALobject self);
REALmemoryBlock TIFFRepresentation_MT(REALobject self);
REALmemoryBlock TIFFRepresentationUsingCompression_MT(REALobject self, RBInteger compression, double factor);

}  // namespace nsimageqrx::image
