// Feeds arbitrary bytes to NSImage's and NSBitmapImageRep's initWithData:,
// then touches what a caller would: the size, every representation's pixels
// (which decodes lazily read images) and a CGImage of the first one.
#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSImage.h>
#include <CoreGraphics/CGImage.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSData.h>
#include <Foundation/NSLog.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "imaging/documents/Ghostscript.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetLogToStandardError(false);
  // EPS-like inputs run Ghostscript; a program that never ends is cut off
  // well inside libFuzzer's own time limit for one input.
  imaging::documents::setGhostscriptTimeLimit(std::chrono::milliseconds(2000));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AutoreleasePoolScope pool;
  NSData* bytes = NSData::dataWithBytes(data, size);
  NSRef<NSImage> image = NSRef<NSImage>::adopt(NSImage::alloc()->initWithData(bytes));
  if (image) {
    const NSSize s = image->size();
    if (!(s.width >= 0) || !(s.height >= 0)) __builtin_trap();
  }
  NSArray* reps = NSBitmapImageRep::imageRepsWithData(bytes);
  const NSUInteger count = objc_send(reps, &NSArray::count);
  for (NSUInteger i = 0; i < count; ++i) {
    auto* rep = objc_cast<NSBitmapImageRep>(reps->objectAtIndex(i));
    if (!rep) continue;
    if (rep->bitmapData() && (rep->pixelsWide() <= 0 || rep->pixelsHigh() <= 0)) __builtin_trap();
    if (i == 0) (void)rep->CGImage();
  }
  platform::TakeLoggedMessages();
  return 0;
}
