// Icon Services: one counted reference per icon type, kept in a table so
// that any value can be asked whether it is a living reference.
#include <Carbon/Icons.h>

#include <sys/stat.h>

#include <mutex>
#include <unordered_map>
#include <unordered_set>

// Hands out icon references that are pointers to counted records, with at most one living record
// per icon type. The two calls that obtain a reference go through acquire, which makes the record
// on first use and adds an owner; ReleaseIconRef takes an owner away and deletes the record with
// the last one. One mutex guards both containers and the counts. A reference passed in is looked
// up in the living set before it is dereferenced.
struct OpaqueIconRef {
  OSType type;
  UInt16 owners;
};

namespace {

constexpr OSType kKnownTypes[] = {
    kGenericDocumentIcon, kGenericApplicationIcon, kGenericFolderIcon, kTrashIcon,   kFullTrashIcon,
    kAlertCautionIcon,    kComputerIcon,           kLockedIcon,        kUnlockedIcon};

struct IconTable {
  std::mutex mutex;
  std::unordered_map<OSType, OpaqueIconRef*> byType;
  std::unordered_set<const OpaqueIconRef*> living;
};
IconTable& table() {
  static IconTable* t = new IconTable;
  return *t;
}

OSErr acquire(OSType type, IconRef* out) {
  if (!out) return paramErr;
  *out = nullptr;
  bool known = false;
  for (OSType t : kKnownTypes)
    known = known || t == type;
  // Refused before the table is touched, so the lookup below, which inserts a missing key, adds
  // entries only for known types.
  if (!known) return noSuchIconErr;
  IconTable& t = table();
  std::lock_guard lock(t.mutex);
  // Refers to the map's own slot, so assigning the new record also enters it in the table.
  OpaqueIconRef*& icon = t.byType[type];
  if (!icon) {
    icon = new OpaqueIconRef{type, 0};
    t.living.insert(icon);
  }
  // A full count is refused, since one more owner would wrap it to 0. A record made just above has
  // 0 owners and passes.
  if (icon->owners == UINT16_MAX) return paramErr;
  ++icon->owners;
  *out = icon;
  return noErr;
}

}  // namespace

OSErr GetIconRef(SInt16, OSType creator, OSType iconType, IconRef* theIconRef) {
  if (theIconRef) *theIconRef = nullptr;
  if (creator != kSystemIconsCreator && creator != 0) return theIconRef ? noSuchIconErr : OSErr(paramErr);
  return acquire(iconType, theIconRef);
}

OSErr GetIconRefFromPathQRX(const char* path, IconRef* theIconRef) {
  if (theIconRef) *theIconRef = nullptr;
  if (!path || !theIconRef) return paramErr;
  struct stat st {};
  // stat follows symbolic links, so a link to a folder gets the folder icon. Any failure, not just
  // a missing item, gives fnfErr.
  if (::stat(path, &st) != 0) return fnfErr;
  return acquire(S_ISDIR(st.st_mode) ? kGenericFolderIcon : kGenericDocumentIcon, theIconRef);
}

OSErr AcquireIconRef(IconRef theIconRef) {
  IconTable& t = table();
  std::lock_guard lock(t.mutex);
  if (!t.living.count(theIconRef) || theIconRef->owners == UINT16_MAX) return paramErr;
  ++theIconRef->owners;
  return noErr;
}

OSErr ReleaseIconRef(IconRef theIconRef) {
  IconTable& t = table();
  std::lock_guard lock(t.mutex);
  if (!t.living.count(theIconRef)) return paramErr;
  if (--theIconRef->owners == 0) {
    t.living.erase(theIconRef);
    // Reads the type from the record, so it must come before the delete. The next request for this
    // type then makes a new record.
    t.byType.erase(theIconRef->type);
    delete theIconRef;
  }
  return noErr;
}

OSErr GetIconRefOwners(IconRef theIconRef, UInt16* owners) {
  if (!owners) return paramErr;
  IconTable& t = table();
  std::lock_guard lock(t.mutex);
  if (!t.living.count(theIconRef)) return paramErr;
  *owners = theIconRef->owners;
  return noErr;
}

Boolean IsValidIconRef(IconRef theIconRef) {
  IconTable& t = table();
  std::lock_guard lock(t.mutex);
  return t.living.count(theIconRef) != 0;
}

OSType GetIconRefTypeQRX(IconRef theIconRef) {
  IconTable& t = table();
  std::lock_guard lock(t.mutex);
  return t.living.count(theIconRef) ? theIconRef->type : 0;
}
