#include "imaging/documents/DocumentSupport.h"

#include <AppKit/NSGraphicsContext.h>

#include "imaging/Drawing.h"

namespace imaging::documents {

NSArray* arrayOfRep(NSImageRep* rep) {
  return rep ? NSArray::arrayWithObjects({rep, nullptr}) : nullptr;
}

bool drawBitmapAtOrigin(NSBitmapImageRep* bitmap, NSSize size) {
  NSGraphicsContext* context = NSGraphicsContext::currentContext();
  if (!context || !bitmap) return false;
  return bitmap->drawInRect(NSMakeRect(0, 0, size.width, size.height), NSZeroRect,
                            context->compositingOperation(), 1, false, nullptr);
}

bool renderingPixels(NSSize size, size_t& w, size_t& h) {
  CGContextRef port = currentPort();
  if (!port || !(size.width > 0 && size.height > 0)) return false;
  devicePixels(port, size, w, h);
  return true;
}

}  // namespace imaging::documents
