// The lists of types Cocoa reads into images, and named images.
#include <image/ImageMembers.h>

#include <convert/HostValues.h>
#include <plugin/Glue.h>
#include <plugin/Guard.h>
#include <plugin/Strings.h>
#include <plugin/Wrappers.h>

#include <AppKit/NSImage.h>
#include <Foundation/NSArray.h>

namespace {

// A new host string array of the list; the array is the result in every
// case, filled as far as it got. The list is autoreleased: a pool of its own
// keeps it from piling up on a host thread that has none.
REALarray TypeList(NSArray* (*list)()) {
  REALarray array = REALCreateArray(kREALArrayTypeString, -1);
  Guarded(kGuardInit | kGuardPool, [&] { FillStringArray(array, list()); });
  return array;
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

REALobject imageNamed(REALstring name) {
  return GuardedFull([&] {
    // A nil name goes on to Cocoa, which answers nil.
    NSString* text = objc_autorelease(RBString2CFString(name));
    return NewNSImageQRX(NSImage::imageNamed(text));
  });
}
