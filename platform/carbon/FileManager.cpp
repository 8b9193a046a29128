// The File Manager calls: file references (FSRef), FSSpecs and catalogue
// information over the POSIX file system. How references, node identifiers
// and FSSpecs are formed is described in <Carbon/Files.h>.
#include <Carbon/Files.h>

#include "FileNames.h"
#include "NodeTable.h"
#include "Paths.h"
#include "Volumes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace carbon;

namespace {

// Answers File Manager calls by translating references, node identifiers and FSSpecs into POSIX
// paths and back. References are made by bringing a path to canonical form and interning it in the
// node table; later calls resolve them to a node and fresh file status. FSSpecs take a second
// route: volume, parent identifier and name are joined into a path, which may then become a
// reference. A volume's root has reserved identifiers and is tested for separately wherever
// identifiers are made or read.
OSErr RefForPath(const char* path, FSRef* ref, Boolean* isDirectory) {
  if (!ref) return paramErr;
  std::string canonical;
  struct stat status;
  if (OSErr err = CanonicalPath(path, canonical, status)) return err;
  MakeRef(InternNode(canonical, status), status, *ref);
  if (isDirectory) *isDirectory = S_ISDIR(status.st_mode);
  return noErr;
}

// The node identifier of an existing folder: fsRtDirID for a volume's root.
OSErr FolderNodeID(const std::string& path, UInt32& nodeID) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return ErrorFromErrno(errno);
  // Root folders get the reserved identifier so that NodePath can find them from the volume
  // number, without a node table entry.
  nodeID = IsVolumeRoot(path, status) ? UInt32(fsRtDirID) : NodeIDForHandle(InternNode(path, status));
  return noErr;
}

// The path of node `nodeID` on volume vRefNum.
OSErr NodePath(FSVolumeRefNum vRefNum, UInt32 nodeID, std::string& path) {
  // The volume number matters only for the root identifier, which is the same on each volume.
  // Other identifiers lead to their node through the table, and an unknown one is reported as a
  // missing folder.
  if (nodeID == fsRtDirID) return VolumeRootForRefNum(vRefNum, path) ? noErr : nsvErr;
  std::uint32_t handle;
  Node node;
  if (!HandleForNodeID(nodeID, handle) || !LookUpNode(handle, node)) return dirNFErr;
  path = node.path;
  return noErr;
}

// The path an FSSpec names (its item need not exist).
OSErr SpecPath(FSVolumeRefNum vRefNum, UInt32 parID, std::string_view name, std::string& path) {
  // This parent identifier stands for the volume root itself, so the name is not looked at.
  if (parID == fsRtParID) return VolumeRootForRefNum(vRefNum, path) ? noErr : nsvErr;
  if (OSErr err = NodePath(vRefNum, parID, path)) return err;
  // An empty name means the node parID itself, which is how FillSpec records items whose names are
  // too long.
  if (name.empty()) return noErr;
  if (!IsValidFileName(name)) return bdNamErr;
  path = ChildPath(path, name);
  return noErr;
}

// The first byte is the length and the text follows: 3, 'a', 'b', 'c' gives "abc". A null pointer
// counts as an empty name.
std::string_view PascalText(ConstStr255Param text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text + 1), text[0]) : std::string_view();
}

// One byte of the array is the length, which leaves 63 for the name.
constexpr size_t kSpecNameMax = sizeof(Str63) - 1;

// The name must not exceed kSpecNameMax; callers check this, since the copy itself does not.
// Clearing the array first leaves no old bytes behind a shorter name.
void SetSpecName(FSSpec& fsSpec, std::string_view name) {
  std::memset(fsSpec.name, 0, sizeof fsSpec.name);
  fsSpec.name[0] = static_cast<unsigned char>(name.size());
  std::memcpy(fsSpec.name + 1, name.data(), name.size());
}

// The FSSpec of an existing item.
OSErr FillSpec(const std::string& path, bool isRoot, std::uint32_t handle, FSSpec& fsSpec) {
  fsSpec.vRefNum = VolumeRefNumForRoot(isRoot ? path : VolumeRootOf(path));
  std::string name = LastComponent(path);
  // A root needs no parent lookup: SpecPath recognises fsRtParID and ignores the name, so the name
  // is only informative here.
  if (isRoot) {
    fsSpec.parID = fsRtParID;
  } else if (name.size() <= kSpecNameMax) {
    UInt32 parentID = 0;
    if (OSErr err = FolderNodeID(ParentPath(path), parentID)) return err;
    fsSpec.parID = static_cast<SInt32>(parentID);
  } else {
    // Too long a name for an FSSpec: name the item by its own node identifier.
    fsSpec.parID = static_cast<SInt32>(NodeIDForHandle(handle));
    name.clear();
  }
  // Matters for a root with a long name, since the branch above has already emptied other long
  // names.
  if (name.size() > kSpecNameMax) name.clear();
  SetSpecName(fsSpec, name);
  return noErr;
}

}  // namespace

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
  return RefForPath(reinterpret_cast<const char*>(path), ref, isDirectory);
}

// Resolves the reference to its current path first, so a stale reference is reported before
// anything is copied.
OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
  Node node;
  struct stat status;
  if (!path) return paramErr;
  if (OSErr err = ResolveRef(ref, node, status)) return err;
  return CopyCString(node.path, path, maxPathSize);
}

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpecPtr fsSpec, FSRef* parentRef) {
  Node node;
  struct stat status;
  std::uint32_t handle = 0;
  if (OSErr err = ResolveRef(ref, node, status, &handle)) return err;
  // Root status steers the parent, the node identifier, the volume and the FSSpec below, so it is
  // worked out once.
  const bool isRoot = IsVolumeRoot(node.path, status);
  const bool isFolder = S_ISDIR(status.st_mode);

  // Everything that can fail comes first, so that a failure fills nothing.
  FSRef parent{};
  // This value stays for a root, whose parent identifier is the reserved one.
  UInt32 parentID = fsRtParID;
  // The parent is looked up only if asked for, so a request for sizes alone does not fail because
  // the parent folder cannot be read.
  if (!isRoot && (parentRef || (catalogInfo && (whichInfo & kFSCatInfoParentDirID)))) {
    const std::string parentPath = ParentPath(node.path);
    struct stat parentStatus;
    if (stat(parentPath.c_str(), &parentStatus) != 0) return ErrorFromErrno(errno);
    const std::uint32_t parentHandle = InternNode(parentPath, parentStatus);
    MakeRef(parentHandle, parentStatus, parent);
    parentID = IsVolumeRoot(parentPath, parentStatus) ? UInt32(fsRtDirID) : NodeIDForHandle(parentHandle);
  }
  FSSpec made{};
  if (fsSpec)
    if (OSErr err = FillSpec(node.path, isRoot, handle, made)) return err;

  if (catalogInfo) {
    // Only fields named in whichInfo are written; the others keep what the caller had in them.
    if (whichInfo & kFSCatInfoNodeFlags) catalogInfo->nodeFlags = isFolder ? kFSNodeIsDirectoryMask : 0;
    if (whichInfo & kFSCatInfoVolume)
      catalogInfo->volume = VolumeRefNumForRoot(isRoot ? node.path : VolumeRootOf(node.path));
    if (whichInfo & kFSCatInfoParentDirID) catalogInfo->parentDirID = parentID;
    if (whichInfo & kFSCatInfoNodeID)
      catalogInfo->nodeID = isRoot ? UInt32(fsRtDirID) : NodeIDForHandle(handle);
    if (whichInfo & kFSCatInfoDataSizes) {
      // Logical size is the byte length and physical size the space allotted, counted in 512-byte
      // blocks: a file of 1000 bytes using 8 blocks gives 1000 and 4096. Folders and other
      // non-files give 0 for both.
      catalogInfo->dataLogicalSize = S_ISREG(status.st_mode) ? UInt64(status.st_size) : 0;
      catalogInfo->dataPhysicalSize = S_ISREG(status.st_mode) ? UInt64(status.st_blocks) * 512 : 0;
    }
  }
  if (outName) {
    const std::string name = LastComponent(node.path);  // at most 255 bytes, so at most 255 units
    QRXFileNameMakeHFSUniStr255(reinterpret_cast<const UInt8*>(name.data()), UInt32(name.size()), outName);
  }
  if (fsSpec) *fsSpec = made;
  if (parentRef) *parentRef = parent;  // all zeros for the root of a volume
  return noErr;
}

OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                         TextEncoding textEncodingHint, FSRef* newRef) {
  if (!newRef || (!name && nameLength)) return paramErr;
  Node parent;
  struct stat status;
  if (OSErr err = ResolveRef(parentRef, parent, status)) return err;
  // A child can be named only inside a folder; without this check a plain file would be joined
  // with the name into a meaningless path.
  if (!S_ISDIR(status.st_mode)) return dirNFErr;
  std::string bytes;
  // The name must both convert from UTF-16 and be valid as a single component before it is joined
  // to the parent path.
  if (!FileNameFromUTF16(std::u16string_view(name, nameLength), bytes) || !IsValidFileName(bytes))
    return bdNamErr;
  return static_cast<OSErr>(RefForPath(ChildPath(parent.path, bytes).c_str(), newRef, nullptr));
}

OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2) {
  Node a, b;
  struct stat statusA, statusB;
  if (OSErr err = ResolveRef(ref1, a, statusA)) return err;
  if (OSErr err = ResolveRef(ref2, b, statusB)) return err;
  // Identity is device and inode, not path, so two hard links to one file compare as the same.
  return a.device == b.device && a.inode == b.inode ? noErr : errFSRefsDifferent;
}

OSErr FSMakeFSSpec(FSVolumeRefNum vRefNum, SInt32 dirID, ConstStr255Param name, FSSpec* fsSpec) {
  if (!fsSpec) return paramErr;
  const std::string_view nameBytes = PascalText(name);
  std::string path;
  if (OSErr err = SpecPath(vRefNum, static_cast<UInt32>(dirID), nameBytes, path)) return err;
  FSRef ref;
  // The FSSpec of an existing item is rebuilt from its resolved path, so it can differ from the
  // input: a folder's identifier with an empty name comes back as that folder's parent plus the
  // folder's name.
  if (RefForPath(path.c_str(), &ref, nullptr) == noErr) {
    Node node;
    struct stat status;
    std::uint32_t handle;
    if (OSErr err = ResolveRef(&ref, node, status, &handle)) return err;
    return FillSpec(node.path, IsVolumeRoot(node.path, status), handle, *fsSpec);
  }
  // A missing item: usable when its folder exists.
  struct stat folder;
  if (stat(ParentPath(path).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return dirNFErr;
  // A missing item has no node identifier to stand in for a long name, so here the limit is an
  // error.
  if (nameBytes.size() > kSpecNameMax) return bdNamErr;
  fsSpec->vRefNum = vRefNum;
  fsSpec->parID = dirID;
  SetSpecName(*fsSpec, nameBytes);
  // The FSSpec is filled in although an error is returned: this result tells the caller that the
  // place is valid and the item can be created there.
  return fnfErr;
}

// Unlike FSMakeFSSpec, this has no result for a missing item, because a reference must point at a
// node with a file status.
OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef) {
  if (!source || !newRef) return paramErr;
  std::string path;
  if (OSErr err =
          SpecPath(source->vRefNum, static_cast<UInt32>(source->parID), PascalText(source->name), path))
    return err;
  return static_cast<OSErr>(RefForPath(path.c_str(), newRef, nullptr));
}

OSStatus QRXFSSpecMakePath(const FSSpec* fsSpec, UInt8* path, UInt32 maxPathSize) {
  if (!fsSpec || !path) return paramErr;
  std::string target;
  if (OSErr err =
          SpecPath(fsSpec->vRefNum, static_cast<UInt32>(fsSpec->parID), PascalText(fsSpec->name), target))
    return err;
  // A child name needs its folder; an FSSpec without one names an existing item.
  const bool namesChild = UInt32(fsSpec->parID) != fsRtParID && fsSpec->name[0];
  struct stat status;
  if (namesChild) {
    // Only the folder is checked, so the path of an item still to be created can be had; the
    // item's own absence is not reported.
    if (stat(ParentPath(target).c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return dirNFErr;
  } else if (stat(target.c_str(), &status) != 0) {
    return ErrorFromErrno(errno);
  }
  return CopyCString(target, path, maxPathSize);
}

OSErr QRXFileNameMakeHFSUniStr255(const UInt8* nameBytes, UInt32 length, HFSUniStr255* name) {
  if (!name || (!nameBytes && length)) return paramErr;
  const std::u16string units =
      FileNameToUTF16(std::string_view(reinterpret_cast<const char*>(nameBytes), length));
  // The limit counts UTF-16 units, not bytes or characters; a character outside the basic plane
  // takes two. The check precedes the clearing, so a name that is too long leaves the output as it
  // was.
  if (units.size() > std::size(name->unicode)) return bdNamErr;
  std::memset(name, 0, sizeof *name);
  name->length = static_cast<UInt16>(units.size());
  std::copy(units.begin(), units.end(), name->unicode);
  return noErr;
}

OSStatus QRXHFSUniStr255MakeFileName(const HFSUniStr255* name, UInt8* nameBytes, UInt32 maxSize) {
  if (!name || !nameBytes) return paramErr;
  std::string bytes;
  // The stored length is checked before a view of that length is made, so a bad count does not
  // lead to reading beyond the array.
  if (name->length > std::size(name->unicode) ||
      !FileNameFromUTF16(std::u16string_view(name->unicode, name->length), bytes))
    return bdNamErr;
  return CopyCString(bytes, nameBytes, maxSize);
}
