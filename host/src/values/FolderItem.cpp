// The host class "FolderItem": a location in the file system, which need
// not exist yet, and the file-reference entry points built on the
// platform's File Manager.
#include "objects/HostClasses.h"
#include "runtime/EntryPoints.h"
#include "runtime/State.h"
#include "values/Strings.h"

#include <Carbon/Carbon.h>

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <vector>

namespace host {

namespace {

// An item holds nothing but its path. Its properties ask the file system on each read, so their
// answers can change between calls.
struct FolderItemState {
  std::string path;  // absolute, without a trailing slash (but "/")
};
using Item = HostState<FolderItemState>;

// A relative path is put under the current directory: with "/tmp" current, "a/b/" gives "/tmp/a/b"
// and an empty path gives "/tmp". "." and ".." parts are left as they are.
std::string Absolute(const std::string& path) {
  std::string p = path;
  if (p.empty() || p[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd)) p = std::string(cwd) + (p.empty() ? "" : "/" + p);
  }
  // The size test keeps the root: "/a//" becomes "/a", but "///" stops at "/".
  while (p.size() > 1 && p.back() == '/')
    p.pop_back();
  return p;
}

// Gives "/a" for "/a/b" and "/" for "/a". Callers rule out the root first, since it has no parent.
std::string ParentPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The root has no name of its own and gives an empty string; "/a/b" gives "b".
std::string LeafName(const std::string& path) {
  return path == "/" ? std::string() : path.substr(path.rfind('/') + 1);
}

// The root already ends in a slash, so joining it like any other folder would give "//name".
std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

REALstring GetName(REALobject o, std::intptr_t) {
  FolderItemState* f = Item::Of(o);
  return f ? NewString(LeafName(f->path), kEncodingUTF8) : nullptr;
}

REALstring GetNativePath(REALobject o, std::intptr_t) {
  FolderItemState* f = Item::Of(o);
  return f ? NewString(f->path, kEncodingUTF8) : nullptr;
}

std::uint8_t GetExists(REALobject o, std::intptr_t) {
  FolderItemState* f = Item::Of(o);
  struct stat st;
  // lstat does not follow a symbolic link, so a link whose target is missing still exists.
  return f && lstat(f->path.c_str(), &st) == 0;
}

std::uint8_t GetDirectory(REALobject o, std::intptr_t) {
  FolderItemState* f = Item::Of(o);
  struct stat st;
  // stat follows links, so a link to a folder counts as a directory. A path that cannot be
  // examined gives false.
  return f && stat(f->path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

REALobject GetParent(REALobject o, std::intptr_t) {
  FolderItemState* f = Item::Of(o);
  return f && f->path != "/" ? NewFolderItemObject(ParentPath(f->path)) : nullptr;
}

// The folder's entries, sorted by name, without "." and "..".
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  // opendir fails for a file, a missing path or a folder that may not be read; the list is then
  // empty, and Count gives 0.
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  // readdir promises no order, so sorting is what lets an index mean the same item from call to
  // call. The comparison is by bytes: "B" comes before "a".
  std::sort(names.begin(), names.end());
  return names;
}

// The index-th item of a folder, counting from 1, as host code counts;
// nil outside the range or for a file. The index is read as 32 bits.
REALobject TrueItem(REALobject o, std::int32_t index) {
  FolderItemState* f = Item::Of(o);
  if (!f) return nullptr;
  // The folder is read again on each call, so an index refers to its contents at that moment;
  // adding or removing a file can shift it.
  std::vector<std::string> names = Entries(f->path);
  // With three entries, 1 to 3 are valid, and 0 and 4 give nil. The subtraction below turns the
  // index into a vector position.
  if (index < 1 || static_cast<std::size_t>(index) > names.size()) return nullptr;
  return NewFolderItemObject(Join(f->path, names[static_cast<std::size_t>(index) - 1]));
}

REALobject Child(REALobject o, REALstring name) {
  FolderItemState* f = Item::Of(o);
  auto leaf = StringToUTF8(name);
  // A slash is refused because the name must be a single path component. The child itself need not
  // exist.
  if (!f || !leaf || leaf->empty() || leaf->find('/') != std::string::npos) return nullptr;
  return NewFolderItemObject(Join(f->path, *leaf));
}

std::intptr_t GetCount(REALobject o, std::intptr_t) {
  FolderItemState* f = Item::Of(o);
  return f ? static_cast<std::intptr_t>(Entries(f->path).size()) : 0;
}

abi::REALproperty gProperties[] = {
    PropertyRecord("Name", "String", Proc(&GetName), nullptr),
    PropertyRecord("NativePath", "String", Proc(&GetNativePath), nullptr),
    PropertyRecord("Exists", "Boolean", Proc(&GetExists), nullptr),
    PropertyRecord("Directory", "Boolean", Proc(&GetDirectory), nullptr),
    PropertyRecord("Parent", "FolderItem", Proc(&GetParent), nullptr),
    PropertyRecord("Count", "Integer", Proc(&GetCount), nullptr),
};

abi::MethodRecord gMethods[] = {
    MethodEntry("TrueItem(Index as integer) as Folderitem", Proc(&TrueItem)),
    MethodEntry("Child(name as String) as FolderItem", Proc(&Child)),
};

abi::REALclassDefinition gFolderItem = ClassRecord("FolderItem", nullptr, Item::kDataSize, &Item::Construct,
                                                   &Item::Destruct, gProperties, gMethods);

// For entry points, which pass their own name for Usable to work with; the properties and methods
// above call Item::Of directly.
FolderItemState* Checked(REALobject o, const char* who) {
  return Usable(o, who) ? Item::Of(o) : nullptr;
}

// Gives nothing for a null reference or one the File Manager cannot turn into a path. The result
// is read up to its terminating zero.
std::optional<std::string> PathOf(const FSRef* ref) {
  std::vector<UInt8> path(PATH_MAX + 1);
  if (!ref || FSRefMakePath(ref, path.data(), static_cast<UInt32>(path.size())) != noErr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(path.data()));
}

}  // namespace

void RegisterFolderItemClass() {
  Item::cls = RegisterHostClass(gFolderItem);
}

// The functions here that make items all end in this one, which is how their paths come to follow
// the rule stated at FolderItemState.
REALobject NewFolderItemObject(const std::string& path) {
  REALobject o = NewObject(Item::cls);
  Item::Of(o)->path = Absolute(path);
  return o;
}

// The pointer leads into the item's own state, so it must not outlive the item. Null means the
// object has no such state.
const std::string* FolderItemPath(REALobject item) {
  FolderItemState* f = Item::Of(item);
  return f ? &f->path : nullptr;
}

namespace entry {

// Without a name record: the item's own reference, which exists only for an
// existing item. With one: the parent folder's reference and the item's
// name, which works for an item still to be made.
bool FSRefFromFolderItem(REALobject item, FSRef* ref, HFSUniStr255* name) {
  FolderItemState* f = Checked(item, "REALFSRefFromFolderItem");
  if (!f || !ref) return false;
  if (!name) return FSPathMakeRef(reinterpret_cast<const UInt8*>(f->path.c_str()), ref, nullptr) == noErr;
  if (f->path == "/") return false;  // the root has no parent
  std::string leaf = LeafName(f->path);
  // The name and the parent are built in locals and copied out only at the end, so a failure in
  // this branch leaves the caller's records untouched.
  HFSUniStr255 converted{};
  if (QRXFileNameMakeHFSUniStr255(reinterpret_cast<const UInt8*>(leaf.data()),
                                  static_cast<UInt32>(leaf.size()), &converted) != noErr)
    return false;
  FSRef parent;
  std::string folder = ParentPath(f->path);
  // The parent folder must exist even though the item need not: "/tmp/new.txt" gives a reference
  // to "/tmp" and the name "new.txt".
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.c_str()), &parent, nullptr) != noErr) return false;
  *ref = parent;
  *name = converted;
  return true;
}

REALobject FolderItemFromParentFSRef(const FSRef* parent, const HFSUniStr255* name) {
  if (!parent || !name || name->length == 0) return nullptr;
  auto folder = PathOf(parent);
  if (!folder) return nullptr;
  UInt8 leaf[NAME_MAX * 4 + 1];
  if (QRXHFSUniStr255MakeFileName(name, leaf, sizeof leaf) != noErr) return nullptr;
  std::string n(reinterpret_cast<const char*>(leaf));
  // The name must stay one component directly inside the folder; "..", for instance, would lead to
  // the folder's parent.
  if (n.empty() || n == "." || n == ".." || n.find('/') != std::string::npos) return nullptr;
  return NewFolderItemObject(Join(*folder, n));
}

REALobject FolderItemFromFSSpec(const FSSpec* fsSpec) {
  if (!fsSpec) return nullptr;
  std::vector<UInt8> path(PATH_MAX + 1);
  // A specification that cannot be turned into a path gives nil, and no item is made.
  if (QRXFSSpecMakePath(fsSpec, path.data(), static_cast<UInt32>(path.size())) != noErr) return nullptr;
  return NewFolderItemObject(reinterpret_cast<const char*>(path.data()));
}

}  // namespace entry

}  // namespace host
