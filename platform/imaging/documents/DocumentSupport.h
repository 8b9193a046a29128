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

// Draws the bitmap over (0, 0, size) of the current context with its
// compositing operation. False without a context or pixels.
bool drawBitmapAtOrigin(NSBitmapImageRep* bitmap, NSSize size);

// The pixels a rendering of `size` points needs in the current context
// (its transform's scale), within the pixel limit; false without a context
// or for an empty size.
bool renderingPixels(NSSize size, size_t& w, size_t& h);

}  // namespace imaging::documents
