// The plugin's category ImageAdditionsQRX on the native image class: the
// encoders behind the encoded representations. Each returns an autoreleased
// object or nil.
#pragma once

class NSBitmapImageRep;
class NSData;
class NSImage;

#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

namespace ImageAdditionsQRX {

// The number of representations.
NSUInteger representationsCount(NSImage* image);
// The largest pixel width (height) among the representations; 0 without any.
NSInteger MaximumWidth(NSImage* image);
NSInteger MaximumHeight(NSImage* image);
// The smallest pixel width (height) among the representations that have
// one: a representation that draws at any resolution (0) or reports a
// negative size takes no part. 0 when none has one.
NSInteger MinimumWidth(NSImage* image);
NSInteger MinimumHeight(NSImage* image);

// A new image of the target size with the image drawn into it at the
// fraction of opacity, flipped when asked; proportionally keeps the target's
// width for a landscape image and its height for a portrait one, fitting the
// other side. A copy when nothing would change. Nil when the fitted target
// is unusable (zero, negative, not finite, too large to draw into) or the
// image cannot be drawn (its pixels do not decode).
NSImage* imageByScalingToSizeQRX(NSImage* image, NSSize target, float fraction, bool flip,
                                 bool proportionally);
NSImage* imageByScalingToSizeQRX(NSImage* image, NSSize target);
NSImage* imageByScalingToSizeQRX(NSImage* image, NSSize target, float fraction);
// The image at its own size, drawn at the fraction of opacity.
NSImage* imageByFadingToFraction(NSImage* image, float fraction);

// A bitmap without alpha of the whole image: the first representation when
// it already is one, else the image drawn over white at the pixel size of
// its largest representation (at its size in points when none has pixels),
// keeping the image's size in points. Nil for an image without any
// representation, or one that cannot be drawn.
NSBitmapImageRep* opaqueBitmapImageRepQRX(NSImage* image);
// JPEG of the opaque bitmap, factor 0.8.
NSData* JPEGRepresentationQRX(NSImage* image);
NSData* JPEGRepresentationWithCompressionFactorQRX(NSImage* image, float factor);
// PNG keeps the image's alpha.
NSData* PNGRepresentationQRX(NSImage* image);
// BMP of the opaque bitmap.
NSData* BMPRepresentationQRX(NSImage* image);
// GIF with dithered transparency; nil for an image of width or height 0.
NSData* GIFRepresentationQRX(NSImage* image);

}  // namespace ImageAdditionsQRX

// Enters the category's selectors into the native image class, so that
// respondsToSelector: and message sends find them. Once per process.
void RegisterImageAdditions();
