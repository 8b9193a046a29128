// Drawing contexts. Coordinates as in Core Graphics: the origin at the lower
// left, y up; an image drawn into the whole of a bitmap context lands
// upright (its top row in the context's first row of memory).
//
// Every call accepts a null context and then does nothing (getters answer
// zero or identity).
#pragma once

#include <CoreGraphics/CGAffineTransform.h>
#include <CoreGraphics/CGColor.h>
#include <CoreGraphics/CGImage.h>

#include <memory>

class CGContext;
using CGContextRef = CGContext*;

enum CGInterpolationQuality : int32_t {
  kCGInterpolationDefault = 0,  // bilinear
  kCGInterpolationNone = 1,     // nearest neighbour
  kCGInterpolationLow = 2,      // bilinear
  kCGInterpolationHigh = 3,     // a reduction is filtered over the whole footprint
  kCGInterpolationMedium = 4,   // as high
};

enum CGBlendMode : int32_t {
  kCGBlendModeNormal,
  kCGBlendModeMultiply,
  kCGBlendModeScreen,
  kCGBlendModeOverlay,
  kCGBlendModeDarken,
  kCGBlendModeLighten,
  kCGBlendModeColorDodge,
  kCGBlendModeColorBurn,
  kCGBlendModeSoftLight,
  kCGBlendModeHardLight,
  kCGBlendModeDifference,
  kCGBlendModeExclusion,
  kCGBlendModeHue,
  kCGBlendModeSaturation,
  kCGBlendModeColor,
  kCGBlendModeLuminosity,
  kCGBlendModeClear,
  kCGBlendModeCopy,
  kCGBlendModeSourceIn,
  kCGBlendModeSourceOut,
  kCGBlendModeSourceAtop,
  kCGBlendModeDestinationOver,
  kCGBlendModeDestinationIn,
  kCGBlendModeDestinationOut,
  kCGBlendModeDestinationAtop,
  kCGBlendModeXOR,
  kCGBlendModePlusDarker,
  kCGBlendModePlusLighter,
};

CFTypeID CGContextGetTypeID();
CGContextRef CGContextRetain(CGContextRef c);  // null-tolerant
void CGContextRelease(CGContextRef c);         // null-tolerant

// The graphics state: transform, clip, fill colour, alpha, blend mode and
// interpolation quality. A restore without a save does nothing.
void CGContextSaveGState(CGContextRef c);
void CGContextRestoreGState(CGContextRef c);

void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy);
void CGContextRotateCTM(CGContextRef c, CGFloat angle);
void CGContextConcatCTM(CGContextRef c, CGAffineTransform t);
CGAffineTransform CGContextGetCTM(CGContextRef c);

// Intersects the clip with the rectangle in user space, under any
// transform. An edge between pixels covers them in part (antialiased), or by
// pixel centre when antialiasing is off.
void CGContextClipToRect(CGContextRef c, CGRect rect);
// The clip's bounds in user space.
CGRect CGContextGetClipBoundingBox(CGContextRef c);

void CGContextSetRGBFillColor(CGContextRef c, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
void CGContextSetGrayFillColor(CGContextRef c, CGFloat gray, CGFloat alpha);
void CGContextSetFillColorWithColor(CGContextRef c, CGColorRef color);  // null is ignored
void CGContextSetAlpha(CGContextRef c, CGFloat alpha);                  // clamped to 0..1
void CGContextSetBlendMode(CGContextRef c, CGBlendMode mode);           // unknown modes draw as normal
void CGContextSetInterpolationQuality(CGContextRef c, CGInterpolationQuality quality);
CGInterpolationQuality CGContextGetInterpolationQuality(CGContextRef c);
// Off: shapes, image edges and clips cover whole pixels, those whose centre
// is inside.
void CGContextSetShouldAntialias(CGContextRef c, bool shouldAntialias);

// Fills with the fill colour under the current blend mode and alpha.
// Edges that fall between pixels are antialiased.
void CGContextFillRect(CGContextRef c, CGRect rect);
void CGContextFillRects(CGContextRef c, const CGRect* rects, size_t count);
// Makes the rectangle transparent (inside the clip), whatever the blend mode.
void CGContextClearRect(CGContextRef c, CGRect rect);
// Draws the image scaled into the rectangle. An image mask paints the fill
// colour where it lets paint through.
void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image);
void CGContextFlush(CGContextRef c);
void CGContextSynchronize(CGContextRef c);

// Platform additions for AppKit's drawing on top of these contexts.
//
// The compositing operation by AppKit's number (NSCompositingOperation):
// 0 clear ... 13 plus lighter, then the blend modes 14 multiply ... 28
// luminosity; any other number draws as source over. CGContextSetBlendMode
// sets the same state.
void QRXContextSetCompositingOperation(CGContextRef c, NSInteger operation);
NSInteger QRXContextGetCompositingOperation(CGContextRef c);
// Whether an image of another colour space was converted into the context's
// (its pixels then hold colours of the context's space, not the image's).
bool QRXContextReceivedConvertedColour(CGContextRef c);
// Draws the part `source` of the image (in image pixels, origin at the lower
// left, y up, as an NSImage's fromRect) scaled into `rect`. A source
// reaching outside the image is cut to it, and `rect` shrinks in proportion.
// An empty source draws nothing.
void QRXContextDrawImageFromRect(CGContextRef c, CGRect rect, CGImageRef image, CGRect source);

// The object behind a CGContextRef; made by CGBitmapContextCreate.
class CGContext : public NSObject {
  OBJC_CLASS(CGContext, NSObject)
  // The drawing engine's state; see coregraphics/.
  struct Impl;
  Impl* impl() const { return impl_.get(); }

 protected:
  CGContext();
  ~CGContext() override;

 private:
  friend class CGContextFactory;
  std::unique_ptr<Impl> impl_;
};
