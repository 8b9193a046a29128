// The File Manager calls: FSRefs for files, folders and volume roots, missing
// items, catalogue information, FSSpecs, names kept byte for byte, and the
// file URL calls that go through FSRefs.
#include <Carbon/Carbon.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <Foundation/NSAutoreleasePool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the File Manager calls on real files in a temporary folder and checks that the routes
// between paths, FSRefs, FSSpecs, Unicode names and file URLs agree. SetUp makes the folder, one
// file and one subfolder for each test, and write adds more. Bytes gives the calls a pointer into
// a string, valid only while that string lives, so a temporary may be passed within one call but
// its pointer not kept. PathOf and NameOf turn results back into comparable strings.
const UInt8* Bytes(const std::string& s) {
  return reinterpret_cast<const UInt8*>(s.c_str());
}

// A failure comes back as "(error)", which no absolute path can equal, so the caller's comparison
// fails and shows it.
std::string PathOf(const FSRef& ref) {
  UInt8 path[4096];
  if (FSRefMakePath(&ref, path, sizeof path) != noErr) return "(error)";
  return reinterpret_cast<const char*>(path);
}

// Unlike the FSRef overload, this also serves for items that do not exist: the missing-file test
// reads a full path from such an FSSpec.
std::string PathOf(const FSSpec& fsSpec) {
  UInt8 path[4096];
  if (QRXFSSpecMakePath(&fsSpec, path, sizeof path) != noErr) return "(error)";
  return reinterpret_cast<const char*>(path);
}

// Uses the stored length instead of looking for a terminator. The length counts UTF-16 units, so a
// character outside the basic plane takes two.
std::u16string NameOf(const HFSUniStr255& name) {
  return std::u16string(name.unicode, name.length);
}

// Compares the whole structure with a zeroed one, the form in which the parent of a volume root
// comes back.
bool IsZero(const FSRef& ref) {
  static const FSRef zero{};
  return std::memcmp(&ref, &zero, sizeof ref) == 0;
}

class FileReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array and not
    // a literal.
    char pattern[] = "/tmp/qrx-carbon-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Tests compare paths as text, so symbolic links are resolved first; otherwise a path that
    // came back resolved would not match.
    folder_ = fs::canonical(pattern).string();
    fs::create_directory(folder_ + "/folder");
    write("file.txt", "twelve bytes");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The temporary stream closes at the end of the statement, so the content is on the file before
  // the next call looks at it.
  void write(const std::string& name, const std::string& content) {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << content;
  }

  // As a member, the pool outlives the test body and TearDown, and so do the objects autoreleased
  // into it.
  AutoreleasePoolScope pool_;
  std::string folder_;
};

// A file, a folder and volume roots: the reference, its path, its URL and
// back, its node identifier and its parent.
TEST_F(FileReferenceTest, ReferencesRoundTripThroughPathsAndURLs) {
  struct Row {
    std::string path;
    bool isFolder;
    bool isVolumeRoot;
  };
  const Row rows[] = {
      {folder_ + "/file.txt", false, false},
      {folder_ + "/folder", true, false},
      {"/", true, true},
      {"/proc", true, true},  // a mount point of its own
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    FSRef ref;
    // Starts at 2, neither true nor false, so a call that left it unset would fail the comparison
    // below.
    Boolean isDirectory = 2;
    ASSERT_EQ(FSPathMakeRef(Bytes(row.path), &ref, &isDirectory), noErr);
    EXPECT_EQ(isDirectory, row.isFolder);
    EXPECT_EQ(PathOf(ref), row.path);

    CFURLRef url = CFURLCreateFromFSRef(nullptr, &ref);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(CFURLHasDirectoryPath(url), row.isFolder);  // folders end in a slash
    EXPECT_STREQ(url->fileSystemRepresentation(), row.path.c_str());
    FSRef again;
    ASSERT_TRUE(CFURLGetFSRef(url, &again));
    // Compared as items, so the test does not demand that both references hold the same bytes.
    EXPECT_EQ(FSCompareFSRefs(&ref, &again), noErr);
    CFRelease(url);

    FSCatalogInfo info{};
    FSRef parent;
    ASSERT_EQ(
        FSGetCatalogInfo(&ref, kFSCatInfoNodeID | kFSCatInfoNodeFlags, &info, nullptr, nullptr, &parent),
        noErr);
    EXPECT_EQ((info.nodeFlags & kFSNodeIsDirectoryMask) != 0, row.isFolder);
    // A volume root has the fixed identifier fsRtDirID and a zeroed parent, and using that parent
    // gives nsvErr. Climbing from parent to parent therefore ends at the volume's root: from /proc
    // it stops there and does not go on to "/".
    if (row.isVolumeRoot) {
      EXPECT_EQ(info.nodeID, UInt32(fsRtDirID));
      EXPECT_TRUE(IsZero(parent));
      EXPECT_EQ(FSGetCatalogInfo(&parent, 0, nullptr, nullptr, nullptr, nullptr), nsvErr);
    } else {
      EXPECT_GT(info.nodeID, UInt32(fsRtDirID));
      EXPECT_EQ(PathOf(parent), fs::path(row.path).parent_path().string());
    }
  }
}

TEST_F(FileReferenceTest, NodeIdentifiersAndParentsAgree) {
  FSRef file, folder;
  ASSERT_EQ(FSPathMakeRef(Bytes(folder_ + "/folder"), &folder, nullptr), noErr);
  // Written after the folder's reference was taken: a change in the folder's contents does not
  // make that reference stale.
  write("folder/inner.txt", "x");
  ASSERT_EQ(FSPathMakeRef(Bytes(folder_ + "/folder/inner.txt"), &file, nullptr), noErr);
  FSCatalogInfo folderInfo{}, fileInfo{}, again{};
  ASSERT_EQ(
      FSGetCatalogInfo(&folder, kFSCatInfoNodeID | kFSCatInfoVolume, &folderInfo, nullptr, nullptr, nullptr),
      noErr);
  ASSERT_EQ(FSGetCatalogInfo(
                &file, kFSCatInfoNodeID | kFSCatInfoParentDirID | kFSCatInfoVolume | kFSCatInfoDataSizes,
                &fileInfo, nullptr, nullptr, nullptr),
            noErr);
  // The file reports as its parent the same number that the folder reports for itself, on the same
  // volume. That pair is what FSMakeFSSpec takes to find a folder.
  EXPECT_EQ(fileInfo.parentDirID, folderInfo.nodeID);
  EXPECT_EQ(fileInfo.volume, folderInfo.volume);
  EXPECT_NE(fileInfo.nodeID, folderInfo.nodeID);
  EXPECT_EQ(fileInfo.dataLogicalSize, 1u);
  // The same item keeps its identifier.
  FSRef fileAgain;
  // The extra "/./" spells the path differently, so a match shows that the identifier belongs to
  // the item and not to the text.
  ASSERT_EQ(FSPathMakeRef(Bytes(folder_ + "/folder/./inner.txt"), &fileAgain, nullptr), noErr);
  ASSERT_EQ(FSGetCatalogInfo(&fileAgain, kFSCatInfoNodeID, &again, nullptr, nullptr, nullptr), noErr);
  EXPECT_EQ(again.nodeID, fileInfo.nodeID);
  // Nothing asked for, nothing filled, and no output at all is fine.
  FSCatalogInfo untouched{};
  // An arbitrary mark that would be lost if the call wrote a field outside the mask.
  untouched.nodeID = 12345;
  EXPECT_EQ(FSGetCatalogInfo(&file, kFSCatInfoNone, &untouched, nullptr, nullptr, nullptr), noErr);
  EXPECT_EQ(untouched.nodeID, 12345u);
  EXPECT_EQ(FSGetCatalogInfo(&file, kFSCatInfoNodeID, nullptr, nullptr, nullptr, nullptr), noErr);
}

// A missing file in an existing folder: no reference, but its folder has one,
// as the conversion of a folder item for a file still to be written needs.
TEST_F(FileReferenceTest, MissingFileInAnExistingFolder) {
  const std::string missing = folder_ + "/not yet.png";
  FSRef ref;
  EXPECT_EQ(FSPathMakeRef(Bytes(missing), &ref, nullptr), fnfErr);
  // The two kinds of bad parent differ: a folder that does not exist gives fnfErr, while a plain
  // file used as a folder gives dirNFErr.
  EXPECT_EQ(FSPathMakeRef(Bytes(folder_ + "/no folder/x.png"), &ref, nullptr), fnfErr);
  EXPECT_EQ(FSPathMakeRef(Bytes(folder_ + "/file.txt/x.png"), &ref, nullptr), dirNFErr);

  CFStringRef path = CFStringCreateWithCString(nullptr, missing.c_str(), kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, false);
  EXPECT_FALSE(CFURLGetFSRef(url, &ref));
  // Dropping the last component leaves the existing folder, which can have a reference, while the
  // name is copied separately from the full URL.
  CFURLRef parentURL = CFURLCreateCopyDeletingLastPathComponent(nullptr, url);
  FSRef parent;
  ASSERT_TRUE(CFURLGetFSRef(parentURL, &parent));
  EXPECT_EQ(PathOf(parent), folder_);
  CFStringRef last = CFURLCopyLastPathComponent(url);
  EXPECT_STREQ(last->UTF8String(), "not yet.png");

  // The name joins the folder again through an FSSpec of the missing item.
  FSSpec folderSpec;
  FSCatalogInfo info{};
  ASSERT_EQ(
      FSGetCatalogInfo(&parent, kFSCatInfoNodeID | kFSCatInfoVolume, &info, nullptr, &folderSpec, nullptr),
      noErr);
  Str255 name;
  // A Str255 keeps its length in the first byte and its characters from the second, without
  // needing a terminator: name[0] is 11 here and the text starts at name + 1. The length is set
  // first because memcpy takes it as its count.
  name[0] = static_cast<unsigned char>(std::strlen("not yet.png"));
  std::memcpy(name + 1, "not yet.png", name[0]);
  FSSpec fsSpec;
  // With fnfErr the FSSpec is still filled in, as the path read from it shows. Making an FSRef
  // from it fails all the same, since a reference needs an existing item.
  EXPECT_EQ(FSMakeFSSpec(info.volume, SInt32(info.nodeID), name, &fsSpec), fnfErr);
  EXPECT_EQ(PathOf(fsSpec), missing);
  EXPECT_EQ(FSpMakeFSRef(&fsSpec, &ref), fnfErr);

  CFRelease(last);
  CFRelease(parentURL);
  CFRelease(url);
  CFRelease(path);
}

// Linux keeps names as bytes: a precomposed and a decomposed "é" are two
// different files, and each comes back with its own bytes and units.
TEST_F(FileReferenceTest, NamesKeepTheirExactBytes) {
  struct Row {
    const char* bytes;
    std::u16string units;
  };
  // Valid UTF-8 turns into the matching UTF-16 without normalising: C3 A9 becomes one unit, while
  // CC 81 stays a separate combining accent after the e. A byte that is not valid UTF-8 becomes
  // the lone surrogate 0xDC00 plus its value, so FF gives DCFF, which can be turned back into the
  // same byte.
  const Row rows[] = {
      {"caf\xC3\xA9.txt", u"caf\u00e9.txt"},
      {"cafe\xCC\x81.txt", u"cafe\u0301.txt"},
      {"\xF0\x9F\x93\xB7 photo", u"\U0001F4F7 photo"},
      {"raw\xFF\xFE.bin", u"raw\xDCFF\xDCFE.bin"},  // bytes that are not UTF-8
  };
  // All the files are written before any is looked up, so both spellings of é stand in the folder
  // together and a lookup that normalised names could find the wrong one.
  for (const Row& row : rows)
    write(row.bytes, row.bytes);
  FSRef folder;
  ASSERT_EQ(FSPathMakeRef(Bytes(folder_), &folder, nullptr), noErr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    const std::string path = folder_ + "/" + row.bytes;
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(Bytes(path), &ref, nullptr), noErr);
    HFSUniStr255 name;
    ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &name, nullptr, nullptr), noErr);
    EXPECT_EQ(NameOf(name), row.units);
    // The same rule both ways for names that need not exist.
    HFSUniStr255 made;
    ASSERT_EQ(QRXFileNameMakeHFSUniStr255(Bytes(row.bytes), UInt32(std::strlen(row.bytes)), &made), noErr);
    EXPECT_EQ(NameOf(made), row.units);
    // Linux limits a file name to 255 bytes, which leaves one for the terminating NUL.
    UInt8 bytes[256];
    ASSERT_EQ(QRXHFSUniStr255MakeFileName(&name, bytes, sizeof bytes), noErr);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes), row.bytes);

    FSRef child;
    ASSERT_EQ(FSMakeFSRefUnicode(&folder, name.length, name.unicode, 0, &child), noErr);
    EXPECT_EQ(PathOf(child), path);
    EXPECT_EQ(FSCompareFSRefs(&child, &ref), noErr);

    CFURLRef url = CFURLCreateFromFSRef(nullptr, &ref);
    EXPECT_STREQ(url->fileSystemRepresentation(), path.c_str());
    CFRelease(url);
  }
  FSRef precomposed, decomposed;
  ASSERT_EQ(FSPathMakeRef(Bytes(folder_ + "/" + rows[0].bytes), &precomposed, nullptr), noErr);
  ASSERT_EQ(FSPathMakeRef(Bytes(folder_ + "/" + rows[1].bytes), &decomposed, nullptr), noErr);
  // This result means that both references are usable but name different items.
  EXPECT_EQ(FSCompareFSRefs(&precomposed, &decomposed), errFSRefsDifferent);
}

TEST_F(FileReferenceTest, BadNamesAreRefused) {
  FSRef folder, ref;
  ASSERT_EQ(FSPathMakeRef(Bytes(folder_), &folder, nullptr), noErr);
  // An empty name, the two dot entries, a slash and a NUL cannot name a directory entry. The
  // string holding the NUL is given its length of 3, or it would end after the a. D800 is a high
  // surrogate, not one of the low ones that carry raw bytes, so it has no byte form.
  const std::u16string names[] = {u"", u".", u"..", u"a/b", std::u16string(u"a\0b", 3), u"lone\xD800"};
  for (const std::u16string& name : names) {
    SCOPED_TRACE(name.size());
    EXPECT_EQ(FSMakeFSRefUnicode(&folder, name.size(), name.data(), 0, &ref), bdNamErr);
  }
  // A length with a null pointer is a misuse of the call, reported apart from a name that cannot
  // exist.
  EXPECT_EQ(FSMakeFSRefUnicode(&folder, 5, nullptr, 0, &ref), paramErr);
  HFSUniStr255 lone{};
  lone.length = 1;
  lone.unicode[0] = 0xD800;
  UInt8 bytes[8];
  EXPECT_EQ(QRXHFSUniStr255MakeFileName(&lone, bytes, sizeof bytes), bdNamErr);
  HFSUniStr255 plain{};
  plain.length = 8;
  std::copy_n(u"abcdefgh", 8, plain.unicode);
  // Eight letters need nine bytes with the NUL, one more than the buffer has.
  EXPECT_EQ(QRXHFSUniStr255MakeFileName(&plain, bytes, sizeof bytes), buffersTooSmall);
  const std::string tooLong(256, 'x');
  // One byte over the 255 that a name may hold.
  EXPECT_EQ(QRXFileNameMakeHFSUniStr255(Bytes(tooLong), UInt32(tooLong.size()), &plain), bdNamErr);
  const std::u16string missing = u"missing";
  EXPECT_EQ(FSMakeFSRefUnicode(&folder, missing.size(), missing.data(), 0, &ref), fnfErr);
}

TEST_F(FileReferenceTest, FSSpecsNameItemsThroughTheirFolder) {
  // Too long for the name field of an FSSpec, but still a valid file name on disk.
  const std::string longName(100, 'n');
  write(longName, "long");
  struct Row {
    std::string path;
    bool isVolumeRoot;
    bool fitsInSpec;
  };
  const Row rows[] = {
      {folder_ + "/file.txt", false, true},
      {folder_ + "/folder", false, true},
      {folder_ + "/" + longName, false, false},
      {"/", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(Bytes(row.path), &ref, nullptr), noErr);
    FSSpec fsSpec;
    ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &fsSpec, nullptr), noErr);
    EXPECT_EQ(PathOf(fsSpec), row.path);
    FSRef fromSpec;
    ASSERT_EQ(FSpMakeFSRef(&fsSpec, &fromSpec), noErr);
    EXPECT_EQ(FSCompareFSRefs(&fromSpec, &ref), noErr);
    if (row.isVolumeRoot) {
      // A root has no folder above it, so its parent is the fixed value fsRtParID.
      EXPECT_EQ(fsSpec.parID, SInt32(fsRtParID));
    }
    if (row.fitsInSpec && !row.isVolumeRoot) {
      const std::string name(reinterpret_cast<const char*>(fsSpec.name + 1), fsSpec.name[0]);
      EXPECT_EQ(name, fs::path(row.path).filename().string());
    }
    // The name is left empty, yet the path and the reference made from this FSSpec were right
    // above. An empty name therefore does not mean a bad FSSpec.
    if (!row.fitsInSpec) {
      EXPECT_EQ(fsSpec.name[0], 0);
    }
    // An existing item gives the same FSSpec through FSMakeFSSpec.
    FSSpec made;
    // For the long name this passes the empty name on, and the result must still be the item and
    // not its folder.
    EXPECT_EQ(FSMakeFSSpec(fsSpec.vRefNum, fsSpec.parID, fsSpec.name, &made), noErr);
    EXPECT_EQ(PathOf(made), row.path);
  }
}

TEST_F(FileReferenceTest, StaleAndForeignReferencesAreErrors) {
  write("doomed.txt", "x");
  const std::string path = folder_ + "/doomed.txt";
  FSRef ref;
  ASSERT_EQ(FSPathMakeRef(Bytes(path), &ref, nullptr), noErr);
  // The reference was good when it was made. Its loss shows only on use, as fnfErr from the File
  // Manager calls and null from the URL call.
  fs::remove(path);
  UInt8 buffer[4096];
  EXPECT_EQ(FSRefMakePath(&ref, buffer, sizeof buffer), fnfErr);
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNodeID, nullptr, nullptr, nullptr, nullptr), fnfErr);
  EXPECT_EQ(CFURLCreateFromFSRef(nullptr, &ref), nullptr);

  // Neither this reference nor the one filled with 0xA5 came from a call. Both give nsvErr, which
  // sets them apart from a reference to a deleted item.
  FSRef zero{};
  EXPECT_EQ(FSGetCatalogInfo(&zero, kFSCatInfoNodeID, nullptr, nullptr, nullptr, nullptr), nsvErr);
  FSRef garbage;
  std::memset(&garbage, 0xA5, sizeof garbage);
  EXPECT_EQ(FSRefMakePath(&garbage, buffer, sizeof buffer), nsvErr);
  EXPECT_EQ(FSGetCatalogInfo(nullptr, kFSCatInfoNodeID, nullptr, nullptr, nullptr, nullptr), paramErr);
  EXPECT_EQ(FSPathMakeRef(nullptr, &ref, nullptr), paramErr);
  EXPECT_EQ(FSPathMakeRef(Bytes(""), &ref, nullptr), paramErr);
  EXPECT_EQ(FSPathMakeRef(Bytes(folder_), nullptr, nullptr), paramErr);
  EXPECT_FALSE(CFURLGetFSRef(nullptr, &ref));

  FSRef folder;
  ASSERT_EQ(FSPathMakeRef(Bytes(folder_), &folder, nullptr), noErr);
  // The size must include the NUL: if the folder is directly under /tmp, its path has 22
  // characters, so 22 is refused and 23 accepted.
  EXPECT_EQ(FSRefMakePath(&folder, buffer, UInt32(folder_.size())), buffersTooSmall);  // no room for the NUL
  EXPECT_EQ(FSRefMakePath(&folder, buffer, UInt32(folder_.size() + 1)), noErr);
}

TEST_F(FileReferenceTest, WebURLsHaveNoFileReference) {
  // Only file URLs can have a reference, so the path part must not be looked up on the local disk.
  CFURLRef url = CFURLCreateWithString(nullptr, NSSTR("http://example.com/file.txt"), nullptr);
  FSRef ref;
  EXPECT_FALSE(CFURLGetFSRef(url, &ref));
  CFRelease(url);
}

}  // namespace
