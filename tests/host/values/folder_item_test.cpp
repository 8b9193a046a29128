// Folder items and the file-reference entry points: an item's own FSRef,
// the parent's FSRef with the name (also for an item still to be made),
// folder items from a parent and a name or from an FSSpec, and TrueItem.
#include "HostPluginTest.h"

#include <Carbon/Carbon.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace {

using host::REALobject;
using host::Value;
using host_test::EntryPoint;
namespace fs = std::filesystem;

// Fixture giving a test its own folder under the temporary directory, holding four empty files and
// the subfolder "sub". The static helpers wrap the exported entry points, which are looked up by
// name, so a test calls what a plugin would call. Expected paths come from Path and are compared
// as bytes.
class FolderItemTest : public host::testing::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The process id keeps test processes running side by side out of each other's folder.
    folder_ = fs::temp_directory_path() / ("qrxhost-items-" + std::to_string(getpid()));
    // An earlier process with the same id may have left a folder behind; stale entries would upset
    // the counting in the TrueItem test.
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "sub");
    Touch("b.txt");
    Touch("a.txt");
    Touch("caf\xC3\xA9.txt");  // UTF-8, kept as stored
    Touch("raw\xE9.txt");      // bytes that are not UTF-8
  }
  void TearDown() override {
    fs::remove_all(folder_);
    HostTest::TearDown();
  }
  // Opening with O_CREAT and closing at once leaves an empty file. The name reaches the system as
  // raw bytes.
  void Touch(const std::string& name) { close(open((folder_ / name).c_str(), O_CREAT | O_WRONLY, 0644)); }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  // The name argument selects the form: with null, ref receives the item itself; with a buffer,
  // ref receives the parent and the buffer the leaf name.
  static bool FSRefOf(const Value& item, FSRef* ref, HFSUniStr255* name) {
    return EntryPoint<bool (*)(REALobject, FSRef*, HFSUniStr255*)>("REALFSRefFromFolderItem")(item.object(),
                                                                                              ref, name);
  }
  // A failed lookup gives "?", which can't equal an absolute path, so the comparison fails instead
  // of reading an unfilled buffer.
  static std::string PathOf(const FSRef& ref) {
    UInt8 path[4096];
    return FSRefMakePath(&ref, path, sizeof path) == noErr ? std::string(reinterpret_cast<char*>(path)) : "?";
  }
  // The inverse of FSRefOf with a name buffer. A refused call comes back as a nil Value, which the
  // bad-argument test relies on.
  static Value FromParent(const FSRef* parent, const HFSUniStr255* name) {
    return Value(host::ObjectRef::adopt(EntryPoint<REALobject (*)(const FSRef*, const HFSUniStr255*)>(
        "REALFolderItemFromParentFSRef")(parent, name)));
  }

  fs::path folder_;
};

TEST_F(FolderItemTest, ExistingItemsHaveTheirOwnReference) {
  for (const char* name : {"a.txt", "sub", "caf\xC3\xA9.txt", "raw\xE9.txt"}) {
    SCOPED_TRACE(name);
    Value item(host().folderItem(Path(name)));
    FSRef ref;
    ASSERT_TRUE(FSRefOf(item, &ref, nullptr));
    EXPECT_EQ(PathOf(ref), Path(name));
  }
  // An item can be made for a path with nothing at it, but an FSRef needs an existing file or
  // folder.
  Value missing(host().folderItem(Path("missing.txt")));
  FSRef ref;
  EXPECT_FALSE(FSRefOf(missing, &ref, nullptr));
}

TEST_F(FolderItemTest, TheParentAndTheNameAlsoServeAnItemStillToBeMade) {
  for (const char* name : {"missing.txt", "a.txt", "raw\xE9.txt", "caf\xC3\xA9.txt"}) {
    SCOPED_TRACE(name);
    Value item(host().folderItem(Path(name)));
    FSRef parent;
    HFSUniStr255 leaf{};
    ASSERT_TRUE(FSRefOf(item, &parent, &leaf));
    EXPECT_EQ(PathOf(parent), folder_.string());
    // The leaf travels as UTF-16 units, so the lone byte E9, which is not UTF-8, has to survive
    // the way there and back.
    Value again = FromParent(&parent, &leaf);
    EXPECT_EQ(host().path(again), Path(name));  // the same bytes, not renormalised
  }
  HFSUniStr255 leaf{};
  FSRef parent;
  // Here the parent "nowhere" is absent too, so there is nothing to refer to; for missing.txt
  // above, the parent existed.
  Value orphan(host().folderItem(Path("nowhere/missing.txt")));
  EXPECT_FALSE(FSRefOf(orphan, &parent, &leaf));
  Value root(host().folderItem("/"));
  EXPECT_TRUE(FSRefOf(root, &parent, nullptr));
  EXPECT_FALSE(FSRefOf(root, &parent, &leaf));  // the root has no parent
}

TEST_F(FolderItemTest, FolderItemsFromAnFSSpec) {
  FSRef ref;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(Path("b.txt").c_str()), &ref, nullptr), noErr);
  FSSpec fsSpec;
  ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &fsSpec, nullptr), noErr);
  auto fromSpec = EntryPoint<REALobject (*)(const FSSpec*)>("FolderItemFromFSSpec");
  Value item(host::ObjectRef::adopt(fromSpec(&fsSpec)));
  EXPECT_EQ(host().path(item), Path("b.txt"));
  FSRef rootRef;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>("/"), &rootRef, nullptr), noErr);
  ASSERT_EQ(FSGetCatalogInfo(&rootRef, kFSCatInfoNone, nullptr, nullptr, &fsSpec, nullptr), noErr);
  Value root(host::ObjectRef::adopt(fromSpec(&fsSpec)));
  EXPECT_EQ(host().path(root), "/");
  EXPECT_FALSE(fromSpec(nullptr));
}

TEST_F(FolderItemTest, TrueItemCountsEntriesFromOne) {
  // The trailing slash is dropped from the item's path.
  Value folder(host().folderItem(folder_.string() + "/"));
  EXPECT_EQ(host().path(folder), folder_.string());
  // The method is looked up on an object by its declaration text and returned as an untyped
  // address. The cast adds the object as first argument, before the index.
  auto load = EntryPoint<void* (*)(REALobject, const char*)>("REALLoadObjectMethod");
  auto trueItem = reinterpret_cast<REALobject (*)(REALobject, std::int32_t)>(
      load(folder.object(), "TrueItem(Index as integer) as Folderitem"));
  ASSERT_TRUE(trueItem);
  // b.txt was made before a.txt, so entry 1 being a.txt shows that the order is not that of
  // creation.
  Value first(host::ObjectRef::adopt(trueItem(folder.object(), 1)));
  EXPECT_EQ(host().path(first), Path("a.txt"));
  EXPECT_EQ(host().get(first, "Name").get().asString(), "a.txt");
  EXPECT_TRUE(host().get(first, "Exists").get().asBool());
  // The folder has five entries, so 0 lies before the first and 99 past the last.
  EXPECT_FALSE(trueItem(folder.object(), 0));
  EXPECT_FALSE(trueItem(folder.object(), 99));
  EXPECT_FALSE(trueItem(first.object(), 1));  // a file has no entries
  // The lookup depends on the object's class: the same declaration finds nothing on a dictionary.
  Value dictionary(host().dictionary());
  EXPECT_FALSE(load(dictionary.object(), "TrueItem(Index as integer) as Folderitem"));
}

TEST_F(FolderItemTest, BadArgumentsGiveFalseOrNull) {
  FSRef ref;
  HFSUniStr255 name{};
  EXPECT_FALSE(FSRefOf(Value(), &ref, nullptr));
  Value dictionary(host().dictionary());
  EXPECT_FALSE(FSRefOf(dictionary, &ref, &name));
  Value item(host().folderItem(Path("a.txt")));
  EXPECT_FALSE(FSRefOf(item, nullptr, nullptr));
  EXPECT_TRUE(FromParent(nullptr, &name).isNil());
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(folder_.c_str()), &ref, nullptr), noErr);
  EXPECT_TRUE(FromParent(&ref, &name).isNil());  // an empty name
  // The two units spell "..", which would lead out of the parent instead of naming an entry in it.
  name.length = 2;
  name.unicode[0] = u'.';
  name.unicode[1] = u'.';
  EXPECT_TRUE(FromParent(&ref, &name).isNil());
  FSRef garbage{};
  // The name is now ".x", an ordinary leaf, so that the zeroed reference is what gets refused.
  name.unicode[1] = u'x';
  EXPECT_TRUE(FromParent(&garbage, &name).isNil());
}

}  // namespace
