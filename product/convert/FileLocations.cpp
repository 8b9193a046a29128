// Folder items and file URLs.
//
// Linux file systems keep names as they were given, so names pass through
// unchanged: a name is never rewritten into another Unicode normal form on
// its way to or from a path.
//
// Core Foundation objects are runtime objects here (CFRelease is -release),
// so NSRef holds the ones made by the Create and Copy calls.
#include <convert/HostValues.h>

#include <plugin/Glue.h>

#include <Carbon/Files.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr CFIndex kNameUnits = 255;

}  // namespace

NSURL* NewNSURLfile(REALfolderItem item) {
  if (!item) return nullptr;
  FSRef ref{};
  if (REALFSRefFromFolderItem(item, &ref, nullptr)) {
    if (CFURLRef url = CFURLCreateFromFSRef(nullptr, &ref)) return objc_autorelease(url);
  }
  // A missing item: its parent folder and its name.
  HFSUniStr255 name{};
  FSRef parent{};
  if (!REALFSRefFromFolderItem(item, &parent, &name)) return nullptr;
  NSRef<NSURL> parentURL = NSRef<NSURL>::adopt(CFURLCreateFromFSRef(nullptr, &parent));
  if (!parentURL || name.length == 0) return nullptr;
  NSRef<NSString> nameString = NSRef<NSString>::adopt(
      CFStringCreateWithCharacters(nullptr, name.unicode, std::min<CFIndex>(name.length, kNameUnits)));
  if (!nameString) return nullptr;
  return objc_autorelease(
      CFURLCreateCopyAppendingPathComponent(nullptr, parentURL.get(), nameString.get(), false));
}

REALfolderItem NSURLRBFile(NSURL* url) {
  if (!url) return nullptr;
  FSRef ref{};
  if (CFURLGetFSRef(url, &ref)) {
    FSCatalogInfo info{};
    FSRef parent{};
    const bool haveNode = FSGetCatalogInfo(&ref, kFSCatInfoNodeID, &info, nullptr, nullptr, &parent) == 0;
    if (haveNode && info.nodeID == fsRtDirID) std::memset(&parent, 0, sizeof parent);
    if (haveNode) {
      HFSUniStr255 name{};
      const bool haveName = FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &name, nullptr, nullptr) == 0;
      const bool parentValid =
          FSGetCatalogInfo(&parent, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr) == 0;
      if (haveName && parentValid) return REALFolderItemFromParentFSRef(&parent, &name);
    }
    // The root of a volume, or a reference that cannot be taken apart.
    FSSpec fsSpec{};
    if (FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &fsSpec, nullptr) != 0) return nullptr;
    return REALFolderItemFromFSSpec(&fsSpec);
  }
  // A missing item inside an existing folder.
  NSRef<NSURL> parentURL = NSRef<NSURL>::adopt(CFURLCreateCopyDeletingLastPathComponent(nullptr, url));
  if (!parentURL) return nullptr;
  FSRef parent{};
  if (!CFURLGetFSRef(parentURL.get(), &parent)) return nullptr;
  NSRef<NSString> component = NSRef<NSString>::adopt(CFURLCopyLastPathComponent(url));
  if (!component) return nullptr;
  HFSUniStr255 name{};
  const CFIndex units = std::min<CFIndex>(CFStringGetLength(component.get()), kNameUnits);
  name.length = static_cast<UInt16>(units);
  CFStringGetCharacters(component.get(), CFRangeMake(0, units), name.unicode);
  return REALFolderItemFromParentFSRef(&parent, &name);
}
