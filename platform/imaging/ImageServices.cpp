// NSImage from the pasteboard and from icons.
#include <AppKit/NSImage.h>
#include <AppKit/NSPasteboard.h>
#include <Carbon/Icons.h>
#include <Foundation/NSArray.h>

#include <algorithm>

#include "codecs/Formats.h"
#include "imaging/DataLoading.h"
#include "imaging/SystemIcons.h"

namespace {

// The older pasteboard names of image types, beside the formats whose type
// identifiers they follow.
struct OlderName {
  codecs::Format format;
  // The address of the global is kept, not its value, so the string is read when it is used and
  // not while statics are being set up.
  NSString* const* name;
};
const OlderName kOlderNames[] = {
    {codecs::Format::tiff, &NSTIFFPboardType},
    {codecs::Format::pdf, &NSPDFPboardType},
    {codecs::Format::pict, &NSPICTPboardType},
    {codecs::Format::eps, &NSPostScriptPboardType},
};

// The row is used without a null test, so a format listed in kOlderNames must have one in the
// format table.
bool isTypeOf(const std::string& uti, codecs::Format format) {
  const std::span<const char* const> types = codecs::find(format)->types;
  return std::find(types.begin(), types.end(), uti) != types.end();
}

// Each identifier is followed at once by the older name of its format, which keeps the order of
// preference. Two identifiers of one format add the older name twice. The file-name type goes
// last, so data on the pasteboard itself is tried before files.
NSArray* pasteboardTypes(NSArray* utis) {
  NSMutableArray* all = NSMutableArray::array();
  for (NSUInteger i = 0, n = objc_send(utis, &NSArray::count); i < n; ++i) {
    auto* uti = objc_cast<NSString>(utis->objectAtIndex(i));
    if (!uti) continue;
    all->addObject(uti);
    const std::string text = uti->utf8();
    for (const OlderName& o : kOlderNames)
      if (isTypeOf(text, o.format)) all->addObject(*o.name);
  }
  all->addObject(NSFilenamesPboardType);
  return all;
}

// The first paths of a file-name list: an array of paths, or one path.
NSData* fileListData(id list) {
  // A single path is returned without testing its data; imageDataOn makes that test for both forms
  // of the list.
  if (auto* path = objc_cast<NSString>(list)) return imaging::dataWithContentsOfImageFile(path);
  auto* paths = objc_cast<NSArray>(list);
  for (NSUInteger i = 0, n = objc_send(paths, &NSArray::count); i < n; ++i)
    if (auto* path = objc_cast<NSString>(paths->objectAtIndex(i))) {
      NSData* data = imaging::dataWithContentsOfImageFile(path);
      // Paths whose data no image can be made from are passed over, so a text file ahead of a
      // picture does not hide it.
      if (NSImage::canInitWithData(data)) return data;
    }
  return nullptr;
}

// The bytes on the pasteboard that make the best image, autoreleased.
NSData* imageDataOn(NSPasteboard* pasteboard) {
  if (!pasteboard) return nullptr;
  // Best means first in this order: the search stops at the first type whose data is usable and
  // compares nothing further.
  NSArray* wanted = NSImage::imageUnfilteredPasteboardTypes();
  for (NSUInteger i = 0, n = wanted->count(); i < n; ++i) {
    auto* type = static_cast<NSString*>(wanted->objectAtIndex(i));
    NSData* data = type->isEqualToString(NSFilenamesPboardType)
                       ? fileListData(pasteboard->propertyListForType(type))
                       : pasteboard->dataForType(type);
    if (data && NSImage::canInitWithData(data)) return data;
  }
  return nullptr;
}

}  // namespace

NSArray* NSImage::imageUnfilteredPasteboardTypes() {
  return pasteboardTypes(imageUnfilteredTypes());
}

NSArray* NSImage::imagePasteboardTypes() {
  return pasteboardTypes(imageTypes());
}

bool NSImage::canInitWithPasteboard(NSPasteboard* pasteboard) {
  // Runs the same search as initWithPasteboard and reads the data, so a yes here costs as much as
  // finding the image.
  return imageDataOn(pasteboard) != nullptr;
}

NSImage* NSImage::initWithPasteboard(NSPasteboard* pasteboard) {
  return initWithData(imageDataOn(pasteboard));
}

namespace {

imaging::IconKind kindOfIconType(OSType type) {
  switch (type) {
    case kGenericFolderIcon:
      return imaging::IconKind::Folder;
    case kTrashIcon:
      return imaging::IconKind::TrashEmpty;
    case kFullTrashIcon:
      return imaging::IconKind::TrashFull;
    case kAlertCautionIcon:
      return imaging::IconKind::Caution;
    case kComputerIcon:
      return imaging::IconKind::Computer;
    case kLockedIcon:
      return imaging::IconKind::LockLocked;
    case kUnlockedIcon:
      return imaging::IconKind::LockUnlocked;
    // Types without a drawing of their own are shown as a document.
    default:
      return imaging::IconKind::Document;
  }
}

}  // namespace

NSImage* NSImage::initWithIconRef(OpaqueIconRef* icon) {
  // Checked against the living references, so a stale or wild value gives
  // nil instead of a crash.
  const OSType type = GetIconRefTypeQRX(icon);
  // The receiver is released on failure because the caller gets null and has nothing left to
  // release.
  if (!type) {
    release();
    return nullptr;
  }
  for (std::size_t pixels : {16, 32, 128}) {
    NSRef<NSBitmapImageRep> rep = imaging::drawIcon(kindOfIconType(type), pixels);
    if (!rep) continue;
    // The three bitmaps share one size in points, so they are alternatives at 0.5, 1 and 4 pixels
    // per point instead of images of different sizes.
    rep->setSize(NSMakeSize(32, 32));
    addRepresentation(rep.get());
  }
  // A size that cannot be drawn is merely skipped above; the image fails when none of the three is
  // left.
  if (reps_->count() == 0) {
    release();
    return nullptr;
  }
  size_ = NSMakeSize(32, 32);
  hasExplicitSize_ = true;
  return this;
}
