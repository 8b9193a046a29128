// What the document representations (PDF, EPS, PICT) share: their class
// methods in the runtime's tables, reading their data, and drawing a
// rendering of themselves at their size.
#pragma once

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSImageRep.h>

#include <string_view>

namespace imaging::documents {

inline std::string_view bytesOf(const NSData* data) {
  if (!data || !data->length()) return {};
  return {static_cast<const char*>(data->bytes()), size_t(data->length())};
}

// alloc + initWithData:, autoreleased; nil when the init fails.
template <class Rep>
Rep* autoreleasedRep(NSData* data) {
  Rep* rep = Rep::alloc()->initWithData(data);
  return rep ? rep->autorelease() : nullptr;
}

// An array of the one representation, or nil for nil (autoreleased).
NSArray* arrayOfRep(NSImageRep* rep);

// Enters the class methods the registry and callers ask about
// (imageRepWithData:, imageRepsWithData:, canInitWithData:,
// imageUnfilteredTypes, imageUnfilteredFileTypes) and initWithData:.
template <class Rep>
void addDocumentMethods(Class cls) {
  cls->addInstanceMethod("initWithData:", objc_imp<&Rep::initWithData>());
  cls->addClassMethod("imageRepWithData:",
                      reinterpret_cast<IMP>(+[](void*, SEL, NSData* d) { return Rep::imageRepWithData(d); }));
  cls->addClassMethod("imageRepsWithData:", reinterpret_cast<IMP>(+[](void*, SEL, NSData* d) {
                        return Rep::imageRepsWithData(d);
                      }));
  cls->addClassMethod("canInitWithData:",
                      reinterpret_cast<IMP>(+[](void*, SEL, NSData* d) { return Rep::canInitWithData(d); }));
  cls->addClassMethod("imageUnfilteredTypes",
                      reinterpret_cast<IMP>(+[](void*, SEL) { return Rep::imageUnfilteredTypes(); }));
  cls->addClassMethod("imageUnfilteredFileTypes",
                      reinterpret_cast<IMP>(+[](void*, SEL) { return Rep::imageUnfilteredFileTypes(); }));
}

// Draws the bitmap over `rect` of the current context with its
// compositing operation. False without a context or pixels.
bool drawBitmapIn(NSBitmapImageRep* bitmap, NSRect rect);

// The part of a representation of `size` points that the current context
// shows (its clip), in the device pixels of a rendering of the whole at the
// context's scale, rows from the top; so that only what shows is rendered.
struct VisibleSlice {
  double fullW = 0, fullH = 0;        // pixels of a rendering of the whole
  size_t x = 0, y = 0, w = 0, h = 0;  // the part in those pixels; w 0 when nothing shows
  NSRect points = NSZeroRect;         // the part in the representation's points, y up
  // The same part at the same scale (the points follow from the pixels).
  bool operator==(const VisibleSlice& o) const {
    return fullW == o.fullW && fullH == o.fullH && x == o.x && y == o.y && w == o.w && h == o.h;
  }
};
// False without a context, for an empty size, or for a part beyond the
// pixel limit.
bool visibleSlice(NSSize size, VisibleSlice& out);

}  // namespace imaging::documents
