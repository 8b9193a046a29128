// Icon Services: counted references to the system's icons. An IconRef is
// opaque; the same icon type gives the same reference, counted by
// GetIconRef and AcquireIconRef and given back with ReleaseIconRef.
#pragma once

#include <Carbon/MacTypes.h>

using OSType = UInt32;
using IconRef = struct OpaqueIconRef*;

inline constexpr OSType QRXFourCharCode(const char (&code)[5]) {
  return OSType(UInt8(code[0])) << 24 | OSType(UInt8(code[1])) << 16 | OSType(UInt8(code[2])) << 8 |
         OSType(UInt8(code[3]));
}

inline constexpr SInt16 kOnSystemDisk = -32768;
inline constexpr OSType kSystemIconsCreator = QRXFourCharCode("macs");

// The system icon types this platform draws.
inline constexpr OSType kGenericDocumentIcon = QRXFourCharCode("docu");
inline constexpr OSType kGenericApplicationIcon = QRXFourCharCode("APPL");
inline constexpr OSType kGenericFolderIcon = QRXFourCharCode("fldr");
inline constexpr OSType kTrashIcon = QRXFourCharCode("trsh");
inline constexpr OSType kFullTrashIcon = QRXFourCharCode("ftrh");
inline constexpr OSType kAlertCautionIcon = QRXFourCharCode("caut");
inline constexpr OSType kComputerIcon = QRXFourCharCode("root");
inline constexpr OSType kLockedIcon = QRXFourCharCode("lock");
inline constexpr OSType kUnlockedIcon = QRXFourCharCode("ulck");

inline constexpr OSErr noSuchIconErr = -2582;

// noErr and a reference counted for the caller; paramErr for a null
// out-pointer, noSuchIconErr for a creator or type the system has no icon
// of (the out-reference then null).
OSErr GetIconRef(SInt16 vRefNum, OSType creator, OSType iconType, IconRef* theIconRef);
// The icon of the file or folder at a POSIX path: kGenericFolderIcon for
// a folder, kGenericDocumentIcon for a file; fnfErr when nothing is there.
OSErr GetIconRefFromPathQRX(const char* path, IconRef* theIconRef);
// paramErr for a reference that is not a living IconRef.
OSErr AcquireIconRef(IconRef theIconRef);
OSErr ReleaseIconRef(IconRef theIconRef);
OSErr GetIconRefOwners(IconRef theIconRef, UInt16* owners);
// True only for a living reference; any other value, even a wild one, is
// answered false without being touched.
Boolean IsValidIconRef(IconRef theIconRef);
// The icon type of a living reference, 0 for anything else.
OSType GetIconRefTypeQRX(IconRef theIconRef);
