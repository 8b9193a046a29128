// AppKit's drawing basics: compositing operations, colour-space names and
// the rectangle fills that draw into the current graphics context.
#pragma once

#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

class NSString;

// Compositing operations by number, as host code passes them. Numbers past
// the last one draw as source over.
using NSCompositingOperation = NSUInteger;
enum : NSCompositingOperation {
  NSCompositeClear = 0,
  NSCompositeCopy = 1,
  NSCompositeSourceOver = 2,
  NSCompositeSourceIn = 3,
  NSCompositeSourceOut = 4,
  NSCompositeSourceAtop = 5,
  NSCompositeDestinationOver = 6,
  NSCompositeDestinationIn = 7,
  NSCompositeDestinationOut = 8,
  NSCompositeDestinationAtop = 9,
  NSCompositeXOR = 10,
  NSCompositePlusDarker = 11,
  NSCompositeHighlight = 12,  // draws as source over
  NSCompositePlusLighter = 13,
  NSCompositeMultiply = 14,
  NSCompositeScreen = 15,
  NSCompositeOverlay = 16,
  NSCompositeDarken = 17,
  NSCompositeLighten = 18,
  NSCompositeColorDodge = 19,
  NSCompositeColorBurn = 20,
  NSCompositeSoftLight = 21,
  NSCompositeHardLight = 22,
  NSCompositeDifference = 23,
  NSCompositeExclusion = 24,
  NSCompositeHue = 25,
  NSCompositeSaturation = 26,
  NSCompositeColor = 27,
  NSCompositeLuminosity = 28,
};

// Colour-space names.
extern NSString* const NSCalibratedWhiteColorSpace;
extern NSString* const NSCalibratedBlackColorSpace;
extern NSString* const NSCalibratedRGBColorSpace;
extern NSString* const NSDeviceWhiteColorSpace;
extern NSString* const NSDeviceBlackColorSpace;
extern NSString* const NSDeviceRGBColorSpace;
extern NSString* const NSDeviceCMYKColorSpace;
extern NSString* const NSNamedColorSpace;
extern NSString* const NSPatternColorSpace;
extern NSString* const NSCustomColorSpace;

// Fills the rectangle of the current context with the current colour using
// the copy operation. Without a current context nothing is drawn.
void NSRectFill(NSRect rect);
void NSRectFillUsingOperation(NSRect rect, NSCompositingOperation op);
void NSRectFillList(const NSRect* rects, NSInteger count);
// Fills the rectangle with white (copy), leaving the current colour as it was.
void NSEraseRect(NSRect rect);
