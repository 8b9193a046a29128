// NSPICTImageRep: a representation of a QuickDraw picture (PICT version
// 2) whose content is bitmaps (PackBitsRect, DirectBitsRect and their
// region forms, packed or not). Pictures with other drawing are refused.
#pragma once

#include <AppKit/NSImageRep.h>

class NSBitmapImageRep;

class NSPICTImageRep : public NSImageRep {
  OBJC_CLASS(NSPICTImageRep, NSImageRep)
  // Nil (the object released) for data that is not such a picture, with
  // or without the 512-byte file header.
  NSPICTImageRep* initWithData(NSData* data);
  static NSPICTImageRep* imageRepWithData(NSData* data);  // autoreleased
  static NSArray* imageRepsWithData(NSData* data);
  // By content: the picture frame followed by the version 2 opcodes.
  static bool canInitWithData(NSData* data);
  static NSArray* imageUnfilteredTypes();
  static NSArray* imageUnfilteredFileTypes();

  // The data it was made from (not copied).
  NSData* PICTRepresentation() const;
  // The picture frame, in points.
  NSRect boundingBox() const;

  bool draw() override;
  NSObject* copyWithZone(void* zone) const override;

 protected:
  NSPICTImageRep() = default;

 private:
  NSRef<NSData> data_;
  NSRect frame_ = NSZeroRect;
  NSRef<NSBitmapImageRep> bitmap_;  // the picture's pixels
};
