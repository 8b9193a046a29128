// Wrapper objects: host objects that hold one retained native object in
// their instance data, the shared registry that maps a native object back to
// its wrapper, and the factories that turn native objects into host objects.
#pragma once

#include <plugin/HostTypes.h>

#include <Foundation/NSObject.h>

class NSImage;
class NSColor;
class NSColorSpace;
class NSBitmapImageRep;
class NSPDFImageRep;
class CGImage;
using CGImageRef = CGImage*;

// The native pointer at the fixed byte offset 24, where instance data
// begins in every host object of the family.
NSObject*& WrappedObject(REALobject obj);
// The native pointer at the offset the host wrote into the class's
// definition.
NSObject*& WrappedObject(REALobject obj, const REALclassDefinition& definition);

// The registry (null entries and a null registry answer null).
REALobject RegisteredWrapper(const NSObject* object);
void RegisterWrapper(const NSObject* object, REALobject wrapper);
void UnregisterWrapper(const NSObject* object);

// Empties a wrapper's slot: the registry entry goes (by key alone), the
// native object is released, the slot is null.
void DropWrappedObject(NSObject*& slot);
// Replaces what a wrapper's slot holds: the object there goes as
// DropWrappedObject drops it, then `object` takes its place with the
// reference the caller hands over (nil leaves the slot empty). With a
// wrapper given, the new object is registered for it.
void ReplaceWrappedObject(NSObject*& slot, NSObject* object, REALobject wrapper = nullptr);

// The registered wrapper of `object` with one more reference, or a new host
// object of `hostClass` holding it retained (and registered); null for null
// or when the host knows no such class. One reference for the caller.
REALobject WrapRegistered(NSObject* object, const char* hostClass);

// The family's Core Foundation wrappers (CFObjectQRX and its subclasses,
// CGImageQRX, CGColorSpaceQRX) share one layout: word 0 of the instance data
// holds the object with a reference of its own, word 2 the marker "RBCF"
// (the first letter in the most significant byte), which their constructor
// hook writes and which tells such a wrapper apart.
inline constexpr REALword kCFWrapperMarker = 0x52424346;
inline constexpr std::size_t kCFObjectWord = 0;
inline constexpr std::size_t kCFMarkerWord = 2;
inline constexpr REALword kCFWrapperDataSize = 3 * sizeof(REALword);
// Whether the host object has that layout (its marker is there).
bool HasCFWrapperLayout(REALobject wrapper);
// Puts the object (not null), retained, and the marker into a wrapper of
// that layout.
void HoldInCFWrapper(REALobject wrapper, const void* object);

// The image a CGImageQRX argument holds (the family's CGImageQRX keeps it
// where instance data begins). Raises IllegalCastException when the value is
// not a CGImageQRX (nil included) and NilObjectException with `nilMessage`
// when it holds no image; null then.
CGImageRef CGImageArgument(REALobject value, const char* nilMessage);

// The typed factories.
REALobject NewNSImageQRX(NSImage* image);
REALobject NewNSColorSpaceQRX(NSColorSpace* space);
REALobject NewNSPDFImageRepQRX(NSPDFImageRep* rep);
REALobject NewNSBitmapImageRepQRX(NSBitmapImageRep* rep);
REALobject NewNSColorQRX(NSColor* color);

// A new host object of the most specific class along the object's class
// chain for which the host has a class named after it with "QRX", provided
// the object is of `required`. Neither looks in nor enters the registry.
REALobject NewNSObjectQRX(NSObject* object, Class required);
