// The lists of types Cocoa reads into images, and named images.
#include <image/ImageMembers.h>

#include <convert/HostValues.h>
#include <plugin/Glue.h>
#include <plugin/Guard.h>
#include <plugin/HostRef.h>
#include <plugin/Strings.h>
#include <plugin/Wrappers.h>

#include <AppKit/NSImage.h>
#include <AppKit/NSImageNames.h>
#include <AppKit/NSPasteboard.h>
#include <Foundation/NSArray.h>

namespace nsimageqrx::image {
namespace {

// A new host string array of the list; the array is the result in every
// case, filled as far as it got. The list is autoreleased: a pool of its own
// keeps it from piling up on a host thread that has none.
REALarray TypeList(NSArray* (*list)()) {
  HostObjectRef array =
      HostObjectRef::adopt(reinterpret_cast<REALobject>(REALCreateArray(kREALArrayTypeString, -1)));
  Guarded(kGuardInit | kGuardPool,
          [&] { FillStringArray(reinterpret_cast<REALarray>(array.get()), list()); });
  return reinterpret_cast<REALarray>(array.release());
}

}  // namespace

REALarray imageUnfilteredFileTypes() {
  return TypeList(&NSImage::imageUnfilteredFileTypes);
}
REALarray imageFileTypes() {
  return TypeList(&NSImage::imageFileTypes);
}
REALarray imageTypes() {
  return TypeList(&NSImage::imageTypes);
}
REALarray imageUnfilteredTypes() {
  return TypeList(&NSImage::imageUnfilteredTypes);
}
REALarray imageUnfilteredPasteboardTypes() {
  return TypeList(&NSImage::imageUnfilteredPasteboardTypes);
}
REALarray imagePasteboardTypes() {
  return TypeList(&NSImage::imagePasteboardTypes);
}

REALobject imageNamed(REALstring name) {
  return GuardedFull([&] {
    // A nil name goes on to Cocoa, which answers nil.
    NSString* text = AutoreleasedNSString(name);
    return NewNSImageQRX(NSImage::imageNamed(text));
  });
}

bool canInitWithPasteboard() {
  return GuardedFull([] { return NSImage::canInitWithPasteboard(NSPasteboard::generalPasteboard()); });
}

namespace {

// A name's text; nil when the running system does not export the constant
// (a weak one whose address is null) or it holds nil.
REALstring NameText(NSString* const* constant) {
  return constant && *constant ? CFString2RBString(*constant) : nullptr;
}

}  // namespace

#define QRX_IMAGE_NAME_GETTER(name) \
  REALstring get##name() {          \
    return NameText(&name);         \
  }
QRX_IMAGE_NAMES(QRX_IMAGE_NAME_GETTER)
#undef QRX_IMAGE_NAME_GETTER

}  // namespace nsimageqrx::image
