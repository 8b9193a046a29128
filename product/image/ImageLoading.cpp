// Loading images: the shared factories (direct and threaded), the worker
// that decodes for the threaded ones, and the init methods that replace the
// image an object holds.
#include <image/ImageClass.h>
#include <image/ImageMembers.h>
#include <image/ImageSlot.h>

#include <convert/HostValues.h>
#include <plugin/Geometry.h>
#include <plugin/Guard.h>
#include <plugin/NativeInit.h>
#include <plugin/Strings.h>
#include <plugin/Threads.h>
#include <plugin/Wrappers.h>

#include <AppKit/NSImage.h>
#include <AppKit/NSPasteboard.h>
#include <Carbon/Icons.h>
#include <CoreFoundation/CFURL.h>
#include <CoreGraphics/CGImage.h>
#include <Foundation/NSData.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSURL.h>

namespace nsimageqrx::image {
namespace {

// What a threaded loader hands its worker: exactly one input is set; the
// worker writes the new image (owned) into `image`.
struct WorkRecord {
  NSData* data;
  NSURL* url;
  NSString* path;
  NSImage* image;
};

void DoWork(void* context) {
  auto* record = static_cast<WorkRecord*>(context);
  NameCurrentThread("NSImageLoad");
  AutoreleasePoolScope pool;
  try {
    if (record->data)
      record->image = AllocInit<NSImage>([&](NSImage* fresh) { return fresh->initWithData(record->data); });
    else if (record->url)
      record->image =
          AllocInit<NSImage>([&](NSImage* fresh) { return fresh->initWithContentsOfURL(record->url); });
    else if (record->path)
      record->image =
          AllocInit<NSImage>([&](NSImage* fresh) { return fresh->initWithContentsOfFile(record->path); });
  } catch (NSException* e) {
    NSLog(CFSTR("%@\n"), e);
  }
}

// The conversions of the factories' arguments; each result is autoreleased.

NSData* DataOfStringBytes(const HostBytes& bytes) {
  return NSData::dataWithBytes(bytes.data(), bytes.size());
}

// The string taken as a complete URL (not made into a file URL).
NSURL* URLOfString(REALstring url) {
  NSRef<NSString> text = NSRef<NSString>::adopt(RBString2CFString(url));
  if (!text) return nullptr;
  return objc_autorelease(CFURLCreateWithString(nullptr, text.get(), nullptr));
}

bool RaiseIfNil(const void* argument, const char* message) {
  if (argument) return false;
  RaiseException("NilObjectException", message);
  return true;
}

// A direct factory: after the nil test, makes the image on this thread with
// `init` (an init of NSImage run on a fresh object) and wraps it.
template <class Init>
REALobject LoadDirect(const void* argument, const char* nilMessage, Init init) {
  if (RaiseIfNil(argument, nilMessage)) return nullptr;
  return GuardedFull([&]() -> REALobject {
    NSRef<NSImage> image = NSRef<NSImage>::adopt(AllocInit<NSImage>(init));
    return NewNSImageQRX(image.get());
  });
}

// A threaded factory: `fill` stores the converted argument into the record
// (retained); the worker makes the image while this thread yields to the
// host.
template <class Fill>
REALobject LoadThreaded(const void* argument, const char* nilMessage, Fill fill) {
  if (RaiseIfNil(argument, nilMessage)) return nullptr;
  return GuardedFull([&]() -> REALobject {
    WorkRecord record{};
    NSRef<NSObject> input = NSRef<NSObject>::retain(fill(record));
    RunThreaded(&record, &DoWork);
    NSRef<NSImage> image = NSRef<NSImage>::adopt(record.image);
    return NewNSImageQRX(image.get());
  });
}

// The init methods: `init` on a fresh NSImage makes the image that replaces
// the object's own.
template <class Init>
bool InitImage(REALobject self, Init init) {
  return ReplaceImage(self, [&] { return AllocInit<NSImage>(init); });
}

}  // namespace

REALobject imageWithDataS(REALstring data) {
  return LoadDirect(data, "String is empty", [&](NSImage* fresh) {
    const HostBytes bytes(data);
    return fresh->initWithData(DataOfStringBytes(bytes));
  });
}

REALobject imageWithDataM(REALmemoryBlock data) {
  return LoadDirect(data, "Memoryblock is nil",
                    [&](NSImage* fresh) { return fresh->initWithData(NewNSData(data)); });
}

REALobject imageWithContentsOfURLFile(REALfolderItem file) {
  return LoadDirect(file, "folderitem is nil",
                    [&](NSImage* fresh) { return fresh->initWithContentsOfURL(NewNSURLfile(file)); });
}

REALobject imageWithContentsOfPath(REALstring path) {
  return LoadDirect(path, "Path is empty", [&](NSImage* fresh) {
    return fresh->initWithContentsOfFile(AutoreleasedPathString(path));
  });
}

REALobject imageWithContentsOfURL(REALstring url) {
  return LoadDirect(url, "URL is empty",
                    [&](NSImage* fresh) { return fresh->initWithContentsOfURL(URLOfString(url)); });
}

REALobject imageWithDataSMT(REALstring data) {
  // The string's bytes stay held until the worker is done.
  const HostBytes bytes(data);
  return LoadThreaded(data, "Data is empty", [&](WorkRecord& record) -> NSObject* {
    record.data = DataOfStringBytes(bytes);
    return record.data;
  });
}

REALobject imageWithDataMMT(REALmemoryBlock data) {
  return LoadThreaded(data, "Memoryblock is nil", [&](WorkRecord& record) -> NSObject* {
    record.data = NewNSData(data);
    return record.data;
  });
}

REALobject imageWithContentsOfURLFileMT(REALfolderItem file) {
  return LoadThreaded(file, "Folderitem is nil", [&](WorkRecord& record) -> NSObject* {
    record.url = NewNSURLfile(file);
    return record.url;
  });
}

REALobject imageWithContentsOfPathMT(REALstring path) {
  return LoadThreaded(path, "Path is empty", [&](WorkRecord& record) -> NSObject* {
    record.path = AutoreleasedPathString(path);
    return record.path;
  });
}

REALobject imageWithContentsOfURLMT(REALstring url) {
  return LoadThreaded(url, "URL is empty", [&](WorkRecord& record) -> NSObject* {
    record.url = URLOfString(url);
    return record.url;
  });
}

REALobject imageWithCGImage(REALvariant cgImage, double width, double height) {
  if (RaiseIfNil(cgImage, "Image is nil")) return nullptr;
  return GuardedFull([&]() -> REALobject {
    CGImageRef handle = CGImageArgument(cgImage, "Image is nil");
    if (!handle) return nullptr;
    if (width <= 0) width = static_cast<double>(CGImageGetWidth(handle));
    if (height <= 0) height = static_cast<double>(CGImageGetHeight(handle));
    NSRef<NSImage> image = NSRef<NSImage>::adopt(AllocInit<NSImage>(
        [&](NSImage* fresh) { return fresh->initWithCGImage(handle, NarrowSize(width, height)); }));
    return NewNSImageQRX(image.get());
  });
}

REALobject imageWithHandle(RBInteger handle) {
  if (handle == 0) {
    RaiseException("NilObjectException", "Handle is zero");
    return nullptr;
  }
  return GuardedFull([&]() -> REALobject {
    // The handle must be a living native object; one of another class (the
    // Handle of a representation, say) is not taken for an image.
    auto* object = reinterpret_cast<NSObject*>(handle);
    auto* image = objc_cast<NSImage>(object);
    return image ? NewNSImageQRX(image) : nullptr;
  });
}

bool initWithContentsOfURLfolderitem(REALobject self, REALfolderItem file) {
  return InitImage(self, [&](NSImage* fresh) { return fresh->initWithContentsOfURL(NewNSURLfile(file)); });
}

bool initWithContentsOfURLstring(REALobject self, REALstring url) {
  return InitImage(self, [&](NSImage* fresh) { return fresh->initWithContentsOfURL(URLOfString(url)); });
}

bool initWithData(REALobject self, REALmemoryBlock data) {
  return InitImage(self, [&](NSImage* fresh) { return fresh->initWithData(NewNSData(data)); });
}

bool initWithDataIgnoringOrientation(REALobject self, REALmemoryBlock data) {
  return InitImage(self,
                   [&](NSImage* fresh) { return fresh->initWithDataIgnoringOrientation(NewNSData(data)); });
}

bool initWithSize(REALobject self, double width, double height) {
  return InitImage(self, [&](NSImage* fresh) { return fresh->initWithSize(NarrowSize(width, height)); });
}

bool initWithPasteboard(REALobject self) {
  return InitImage(
      self, [&](NSImage* fresh) { return fresh->initWithPasteboard(NSPasteboard::generalPasteboard()); });
}

bool initWithIconRef(REALobject self, RBInteger iconHandle) {
  // The platform checks the handle against its living icon references, so
  // a stale or made-up number gives false instead of a crash.
  return InitImage(
      self, [&](NSImage* fresh) { return fresh->initWithIconRef(reinterpret_cast<IconRef>(iconHandle)); });
}

}  // namespace nsimageqrx::image
