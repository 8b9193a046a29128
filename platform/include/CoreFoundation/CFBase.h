// Core Foundation's base types. Core Foundation objects are runtime objects
// (NSObject subclasses), so a CFTypeRef and the matching Foundation pointer
// are the same address: CFRetain and -retain count the same references.
#pragma once

#include <Foundation/NSObject.h>

#include <cstdint>

using Boolean = unsigned char;
using CFIndex = long;
using CFTypeID = unsigned long;
using CFHashCode = unsigned long;
using CFOptionFlags = unsigned long;
using CFTypeRef = const void*;
// Geometry is single precision, as on the 32-bit original. Core Graphics
// declares the same alias.
using CGFloat = float;

// The toll-free string types, here because every Core Foundation header uses them.
class NSString;
class NSMutableString;
using CFStringRef = NSString*;
using CFMutableStringRef = NSMutableString*;

// Allocators are accepted and ignored (every object uses the one heap), except
// kCFAllocatorNull, which as a bytes deallocator means "do not free".
struct __CFAllocator {
  int kind;
};
using CFAllocatorRef = const __CFAllocator*;
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;
inline constexpr CFAllocatorRef kCFAllocatorSystemDefault = nullptr;
inline constexpr __CFAllocator kQRXAllocatorNullObject{1};
inline constexpr __CFAllocator kQRXAllocatorMallocObject{2};
inline constexpr CFAllocatorRef kCFAllocatorNull = &kQRXAllocatorNullObject;
inline constexpr CFAllocatorRef kCFAllocatorMalloc = &kQRXAllocatorMallocObject;

struct CFRange {
  CFIndex location;
  CFIndex length;
};
inline CFRange CFRangeMake(CFIndex loc, CFIndex len) {
  return CFRange{loc, len};
}

enum CFComparisonResult : CFIndex {
  kCFCompareLessThan = -1,
  kCFCompareEqualTo = 0,
  kCFCompareGreaterThan = 1
};

// CFRetain of null raises, as Core Foundation crashes there; CFRelease(null)
// likewise. Both return/take the same object the Foundation side sees.
CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
CFIndex CFGetRetainCount(CFTypeRef cf);
CFTypeRef CFAutorelease(CFTypeRef cf);
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
CFHashCode CFHash(CFTypeRef cf);
// The type identifier of a Core Foundation object: what its class answers to
// _cfTypeID. 0 for objects that are not Core Foundation types.
CFTypeID CFGetTypeID(CFTypeRef cf);
// The object's description, with one reference for the caller; null for null.
CFStringRef CFCopyDescription(CFTypeRef cf);

// The object behind a CFTypeRef (single inheritance keeps the address).
inline NSObject* CFBridgingObject(CFTypeRef cf) {
  return static_cast<NSObject*>(const_cast<void*>(cf));
}

// The platform's type identifiers. Each ...GetTypeID() returns its row, and
// the class registers "_cfTypeID" answering it.
enum : CFTypeID {
  kQRXTypeIDNone = 0,
  kQRXTypeIDAllocator = 2,
  kQRXTypeIDString = 7,
  kQRXTypeIDDictionary = 18,
  kQRXTypeIDArray = 19,
  kQRXTypeIDData = 20,
  kQRXTypeIDBoolean = 21,
  kQRXTypeIDNumber = 22,
  kQRXTypeIDSet = 23,
  kQRXTypeIDBag = 24,
  kQRXTypeIDCharacterSet = 25,
  kQRXTypeIDURL = 29,
  kQRXTypeIDDate = 42,
  kQRXTypeIDTimeZone = 43,
  kQRXTypeIDUUID = 44,
  kQRXTypeIDBundle = 45,
  kQRXTypeIDAttributedString = 46,
  kQRXTypeIDError = 47,
  kQRXTypeIDNull = 48,
  // Core Text (no objects of these exist here; conversions compare with them)
  kQRXTypeIDCTFont = 60,
  kQRXTypeIDCTFontCollection = 61,
  kQRXTypeIDCTFrame = 62,
  kQRXTypeIDCTFramesetter = 63,
  kQRXTypeIDCTGlyphInfo = 64,
  kQRXTypeIDCTLine = 65,
  kQRXTypeIDCTParagraphStyle = 66,
  kQRXTypeIDCTRun = 67,
  kQRXTypeIDCTTypesetter = 68,
  kQRXTypeIDCTRunDelegate = 69,
  // Core Graphics
  kQRXTypeIDCGColorSpace = 100,
  kQRXTypeIDCGColor = 101,
  kQRXTypeIDCGImage = 102,
  kQRXTypeIDCGContext = 103,
  kQRXTypeIDCGDataProvider = 104,
  kQRXTypeIDCGPath = 105,
};

// Registers "_cfTypeID" on a class, answering `typeID` for its instances and
// those of its subclasses (unless a subclass registers its own). For class
// setup functions.
void QRXRegisterCFTypeID(Class cls, CFTypeID typeID);

// The identifiers of Core Foundation types that have no objects on this
// platform, for code that tells types apart.
CFTypeID CFBagGetTypeID();
CFTypeID CFCharacterSetGetTypeID();
CFTypeID CFUUIDGetTypeID();
CFTypeID CFBundleGetTypeID();
CFTypeID CFAttributedStringGetTypeID();
CFTypeID CFErrorGetTypeID();

// The null object of Core Foundation: the same object as +[NSNull null].
class NSNull;
using CFNullRef = NSNull*;
extern const CFNullRef kCFNull;
CFTypeID CFNullGetTypeID();
