// The File Manager calls of Carbon that this platform offers.
//
// How file references work here:
// - An FSRef stands for one existing file or folder. It records the device
//   and inode numbers of the object and a handle into a process-wide table of
//   canonical paths. Table entries are never removed, so an FSRef stays
//   usable for the life of the process; when the object at that path has
//   been deleted or replaced, calls on the FSRef answer fnfErr.
// - A volume is a mounted file system: its root folder is "/", a mount point
//   listed in /proc/self/mountinfo, or a folder whose device differs from its
//   parent's. The root folder of a volume has node identifier 2 (fsRtDirID)
//   and no parent.
// - Other node identifiers are handles into the same table (unique in the
//   process, never 1 or 2), so a folder's node identifier names it for as
//   long as the process runs.
// - An FSSpec names an item through its parent folder: vRefNum is the volume,
//   parID the node identifier of the parent folder and name the item's name
//   as UTF-8 bytes (at most 63). Special forms: parID 1 (fsRtParID) names the
//   root folder of volume vRefNum; an empty name names the folder parID
//   itself. An item whose name does not fit in 63 bytes gets that second
//   form, with its own node identifier as parID.
// - Names travel as UTF-16 (HFSUniStr255), decoded from the bytes stored on
//   disk and never renormalised. Bytes that are not UTF-8 travel as the units
//   U+DC80..U+DCFF, one per byte, so that every name comes back to exactly
//   the same bytes.
#pragma once

#include <Carbon/MacTypes.h>

// An opaque 80-byte reference to an existing file or folder.
struct FSRef {
  UInt8 hidden[80];
};
using FSRefPtr = FSRef*;

using FSVolumeRefNum = SInt16;

// Natural alignment (the original packs to 2 bytes): nothing here reads an
// FSSpec as raw bytes, and an aligned parID can be bound to a reference.
struct FSSpec {
  FSVolumeRefNum vRefNum;
  SInt32 parID;
  Str63 name;
};
using FSSpecPtr = FSSpec*;

// A file name of up to 255 UTF-16 units (512 bytes in all).
struct HFSUniStr255 {
  UInt16 length;
  UniChar unicode[255];
};

// Well-known node identifiers.
enum : UInt32 {
  fsRtParID = 1,  // the parent of a volume's root folder
  fsRtDirID = 2,  // the root folder of a volume
};

// Which parts of FSCatalogInfo to fill.
using FSCatalogInfoBitmap = UInt32;
enum : FSCatalogInfoBitmap {
  kFSCatInfoNone = 0,
  kFSCatInfoNodeFlags = 0x00000002,
  kFSCatInfoVolume = 0x00000004,
  kFSCatInfoParentDirID = 0x00000008,
  kFSCatInfoNodeID = 0x00000010,
  kFSCatInfoDataSizes = 0x00004000,
};

// Bits of FSCatalogInfo::nodeFlags.
enum : UInt16 {
  kFSNodeIsDirectoryMask = 0x0010,
};

// The catalogue information this platform reports; fields not asked for are
// left as they were.
struct FSCatalogInfo {
  UInt16 nodeFlags;
  FSVolumeRefNum volume;
  UInt32 parentDirID;  // fsRtParID for the root folder of a volume
  UInt32 nodeID;
  UInt64 dataLogicalSize;   // bytes in the file (0 for a folder)
  UInt64 dataPhysicalSize;  // bytes the file takes on disk
};

// Makes an FSRef for an existing file or folder given by a POSIX path
// (UTF-8, NUL-terminated; relative to the working directory unless it starts
// with '/'). isDirectory may be null. fnfErr when the item or a folder on the
// way does not exist, paramErr for a null or empty path or a null ref.
OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);

// Writes the item's absolute POSIX path (NUL-terminated) into path.
// buffersTooSmall when it does not fit in maxPathSize bytes.
OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);

// Fills any of: the catalogue information named by whichInfo, the item's
// name, an FSSpec for it and its parent folder's FSRef (all zeros for the
// root folder of a volume). Each output may be null. paramErr for a null
// ref, nsvErr for a reference this process did not make, fnfErr when the
// item is gone.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpecPtr fsSpec, FSRef* parentRef);

// Makes an FSRef for the existing item `name` inside the folder parentRef.
// bdNamErr for a name that is empty, "." or "..", or holds '/' or NUL.
OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                         TextEncoding textEncodingHint, FSRef* newRef);

// noErr when the two references stand for the same item, errFSRefsDifferent
// when they do not; paramErr/nsvErr/fnfErr as for FSGetCatalogInfo.
OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2);

// Fills an FSSpec for the item `name` (a Pascal string, may be null or
// empty) in folder dirID of volume vRefNum. Answers noErr when the item
// exists and fnfErr when it does not but its folder does (the FSSpec is
// filled and usable to create the item); other errors leave fsSpec unchanged.
OSErr FSMakeFSSpec(FSVolumeRefNum vRefNum, SInt32 dirID, ConstStr255Param name, FSSpec* fsSpec);

// The FSRef of the item an FSSpec names; fnfErr when it does not exist.
OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef);

// A file name between the bytes stored on disk and HFSUniStr255, by the rule
// above (bytes that are not UTF-8 travel as U+DC80..U+DCFF). For code that
// joins a folder and a name itself, such as a folder item for a file still
// to be written. bdNamErr for a name of more than 255 units, or units that
// no name's bytes give; paramErr for null.
OSErr QRXFileNameMakeHFSUniStr255(const UInt8* nameBytes, UInt32 length, HFSUniStr255* name);
// Writes the name's bytes NUL-terminated; buffersTooSmall when they do not
// fit in maxSize bytes.
OSStatus QRXHFSUniStr255MakeFileName(const HFSUniStr255* name, UInt8* nameBytes, UInt32 maxSize);

// The absolute POSIX path an FSSpec names, whether or not the item itself
// exists (its folder must). NUL-terminated; buffersTooSmall when it does not
// fit in maxPathSize bytes.
OSStatus QRXFSSpecMakePath(const FSSpec* fsSpec, UInt8* path, UInt32 maxPathSize);
