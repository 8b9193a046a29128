// NSPICTImageRep: a QuickDraw picture read once into a bitmap, which is
// what it draws.
#include <AppKit/NSPICTImageRep.h>

#include <cstring>

#include "imaging/Drawing.h"
#include "imaging/FormatNames.h"
#include "imaging/documents/DocumentSupport.h"
#include "imaging/documents/PictReader.h"
#include "support/DecodedBytes.h"

namespace {

// Registers the shared document methods first, then the two selectors this class adds; a method
// left out here cannot be reached by selector.
void SetUpNSPICTImageRep(Class cls) {
  using P = NSPICTImageRep;
  imaging::documents::addDocumentMethods<P>(cls);
  cls->addInstanceMethod("PICTRepresentation", objc_imp<&P::PICTRepresentation>());
  cls->addInstanceMethod("boundingBox", objc_imp<&P::boundingBox>());
}

}  // namespace

OBJC_CLASS_IMPL_SETUP(NSPICTImageRep, SetUpNSPICTImageRep)

NSPICTImageRep* NSPICTImageRep::initWithData(NSData* data) {
  // The picture's canvas and the bitmap it is copied into count together
  // against the decoded-byte limit.
  const support::DecodeScope scope;
  imaging::documents::PictImage picture;
  // The first reservation inside readPict covers the canvas; this one adds the bitmap, four bytes
  // a pixel, before renderingBitmap takes the memory.
  if (imaging::documents::readPict(imaging::documents::bytesOf(data), picture) ==
          imaging::documents::PictResult::ok &&
      support::reserveDecodedBytes(uint64_t(picture.width) * picture.height * 4)) {
    bitmap_ = imaging::renderingBitmap(picture.width, picture.height);
  }
  // Unreadable data, a refused reservation and a failed allocation all arrive here with bitmap_
  // still null; the receiver is released because the caller gets null instead of it.
  if (!bitmap_) {
    release();
    return nullptr;
  }
  // Unpainted pixels are clear and painted ones opaque, so the straight
  // samples are already premultiplied.
  unsigned char* pixels = imaging::pixelsToFill(bitmap_.get());
  if (!pixels) {
    release();
    return nullptr;
  }
  const size_t row = size_t(bitmap_->bytesPerRow());
  // Copied row by row because the bitmap's rows may be longer than width * 4, while picture.rgba
  // has no padding.
  for (uint32_t y = 0; y < picture.height; ++y)
    std::memcpy(pixels + y * row, picture.rgba.data() + size_t(y) * picture.width * 4,
                size_t(picture.width) * 4);

  data_ = NSRef<NSData>::retain(data);
  // The frame comes from the picture's header and the pixel counts from its canvas, which can
  // differ: a 72-unit wide frame whose source rectangle is 300 wide gives a size of 72 and
  // pixelsWide_ of 300.
  frame_ = NSMakeRect(picture.left, picture.top, CGFloat(int(picture.right) - picture.left),
                      CGFloat(int(picture.bottom) - picture.top));
  size_ = frame_.size;
  pixelsWide_ = NSInteger(picture.width);
  pixelsHigh_ = NSInteger(picture.height);
  bitsPerSample_ = 8;
  colorSpaceName_ = NSRef<NSString>::retain(NSCalibratedRGBColorSpace);
  hasAlpha_ = true;
  opaque_ = false;
  return this;
}

NSPICTImageRep* NSPICTImageRep::imageRepWithData(NSData* data) {
  return imaging::documents::autoreleasedRep<NSPICTImageRep>(data);
}

NSArray* NSPICTImageRep::imageRepsWithData(NSData* data) {
  return imaging::documents::arrayOfRep(imageRepWithData(data));
}

// Tests only the signature, so initWithData can still return null for data accepted here.
bool NSPICTImageRep::canInitWithData(NSData* data) {
  return imaging::documents::looksLikePict2(imaging::documents::bytesOf(data));
}

NSArray* NSPICTImageRep::imageUnfilteredTypes() {
  return imaging::formatNames(codecs::Format::pict, &codecs::FormatInfo::types);
}

NSArray* NSPICTImageRep::imageUnfilteredFileTypes() {
  return imaging::formatNames(codecs::Format::pict, &codecs::FormatInfo::extensions);
}

// Hands back the very data object given to initWithData; nothing is encoded again.
NSData* NSPICTImageRep::PICTRepresentation() const {
  return data_.get();
}

NSRect NSPICTImageRep::boundingBox() const {
  return frame_;
}

// Draws from (0, 0) whatever the frame's left and top are; those show only in boundingBox.
bool NSPICTImageRep::draw() {
  return imaging::documents::drawBitmapIn(bitmap_.get(), NSMakeRect(0, 0, size_.width, size_.height));
}

// The caller owns the copy. A field added to this class has to be assigned here as well, or copies
// would lack it.
NSObject* NSPICTImageRep::copyWithZone(void*) const {
  NSPICTImageRep* copy = alloc();
  copyGeometryTo(copy);
  copy->data_ = data_;
  copy->frame_ = frame_;
  copy->bitmap_ = bitmap_;  // never changed once read, so it can be shared
  return copy;
}
