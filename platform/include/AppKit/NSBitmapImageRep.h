// NSBitmapImageRep: a representation made of pixels, in memory it owns (or
// borrows), or read lazily from encoded data: initWithData: reads the
// header only and decodes when pixels are first needed; drawing much
// smaller than the bitmap decodes a JPEG at a reduced scale.
//
// Pixels: rows top to bottom; 1, 2, 4, 8, 16 bits per sample (16-bit
// samples in host byte order) or 32-bit floats; 1 to 5 samples; meshed or
// planar; alpha last and premultiplied unless the bitmap format says
// otherwise.
#pragma once

#include <AppKit/NSImageRep.h>
#include <CoreGraphics/CGImage.h>

#include <memory>

class NSColor;
class NSColorSpace;

using NSBitmapImageFileType = NSUInteger;
enum : NSBitmapImageFileType {
  NSTIFFFileType = 0,
  NSBMPFileType = 1,
  NSGIFFileType = 2,
  NSJPEGFileType = 3,
  NSPNGFileType = 4,
  NSJPEG2000FileType = 5,
};

using NSTIFFCompression = NSUInteger;
enum : NSTIFFCompression {
  NSTIFFCompressionNone = 1,
  NSTIFFCompressionCCITTFAX3 = 3,
  NSTIFFCompressionCCITTFAX4 = 4,
  NSTIFFCompressionLZW = 5,
  NSTIFFCompressionJPEG = 6,
  NSTIFFCompressionNEXT = 32766,
  NSTIFFCompressionPackBits = 32773,
  NSTIFFCompressionOldJPEG = 32865,
};

using NSBitmapFormat = NSUInteger;
enum : NSBitmapFormat {
  NSAlphaFirstBitmapFormat = 1,
  NSAlphaNonpremultipliedBitmapFormat = 2,
  NSFloatingPointSamplesBitmapFormat = 4,
};

// Property keys (valueForProperty:, setProperty:withValue:, and the
// properties of representationUsingType:properties:), with Cocoa's texts.
extern NSString* const NSImageCompressionMethod;        // NSNumber: TIFF compression
extern NSString* const NSImageCompressionFactor;        // NSNumber 0.0-1.0: JPEG, JPEG 2000, TIFF JPEG
extern NSString* const NSImageDitherTransparency;       // NSNumber bool: GIF
extern NSString* const NSImageRGBColorTable;            // NSData of packed R G B: GIF
extern NSString* const NSImageInterlaced;               // NSNumber bool: PNG
extern NSString* const NSImageColorSyncProfileData;     // NSData: ICC profile (TIFF, PNG, JPEG)
extern NSString* const NSImageFrameCount;               // NSNumber int: GIF, read only
extern NSString* const NSImageCurrentFrame;             // NSNumber int: GIF; setting it selects the frame
extern NSString* const NSImageCurrentFrameDuration;     // NSNumber float seconds: GIF
extern NSString* const NSImageLoopCount;                // NSNumber int: GIF (0 loops forever)
extern NSString* const NSImageGamma;                    // NSNumber float: PNG
extern NSString* const NSImageProgressive;              // NSNumber bool: JPEG
extern NSString* const NSImageEXIFData;                 // NSDictionary: JPEG (and any file with EXIF)
extern NSString* const NSImageFallbackBackgroundColor;  // NSColor: what transparency becomes in JPEG and BMP

class NSBitmapImageRep : public NSImageRep {
  OBJC_CLASS(NSBitmapImageRep, NSImageRep)
  // planes null (or a null first plane): the bitmap allocates zeroed memory
  // of its own; otherwise it borrows the caller's planes, which must outlive
  // it. bytesPerRow and bitsPerPixel 0 mean "choose". Nil (the object
  // released) for a combination no bitmap can have, as Cocoa.
  NSBitmapImageRep* initWithBitmapDataPlanes(unsigned char** planes, NSInteger width, NSInteger height,
                                             NSInteger bitsPerSample, NSInteger samplesPerPixel,
                                             bool hasAlpha, bool isPlanar, NSString* colorSpaceName,
                                             NSInteger bytesPerRow, NSInteger bitsPerPixel);
  NSBitmapImageRep* initWithBitmapDataPlanes(unsigned char** planes, NSInteger width, NSInteger height,
                                             NSInteger bitsPerSample, NSInteger samplesPerPixel,
                                             bool hasAlpha, bool isPlanar, NSString* colorSpaceName,
                                             NSBitmapFormat format, NSInteger bytesPerRow,
                                             NSInteger bitsPerPixel);
  // The first image (page, frame) of PNG, JPEG, TIFF, GIF, BMP or JPEG 2000
  // data; reads the header only. Nil for anything else.
  NSBitmapImageRep* initWithData(NSData* data);
  // A copy of the image's pixels. Nil for null.
  NSBitmapImageRep* initWithCGImage(CGImageRef image);

  // Autoreleased forms; nil for data no bitmap reads.
  static NSBitmapImageRep* imageRepWithData(NSData* data);
  // One representation per TIFF page (one for every other format).
  static NSArray* imageRepsWithData(NSData* data);
  static bool canInitWithData(NSData* data);
  static NSArray* imageUnfilteredTypes();
  static NSArray* imageUnfilteredFileTypes();

  // The pixel layout (these decode lazily read data).
  NSSize size() const override;
  NSInteger pixelsWide() const override;
  NSInteger pixelsHigh() const override;
  NSInteger bitsPerSample() const override;
  NSString* colorSpaceName() const override;
  bool hasAlpha() const override;
  bool isOpaque() const override;
  NSInteger bitsPerPixel() const;
  NSInteger bytesPerRow() const;
  NSInteger bytesPerPlane() const;
  NSInteger samplesPerPixel() const;
  bool isPlanar() const;
  NSInteger numberOfPlanes() const;
  NSBitmapFormat bitmapFormat() const;
  // The shared space of the bitmap's colour model; nil for CMYK.
  NSColorSpace* colorSpace() const;

  // The pixels, writable (the first plane); null when the data cannot be
  // decoded. getBitmapDataPlanes fills five pointers (null past the planes).
  unsigned char* bitmapData();
  void getBitmapDataPlanes(unsigned char** planes);

  // One pixel; x and y from the top left. Out of range: nil / nothing /
  // NSRangeException for the raw forms, as Cocoa raises.
  NSColor* colorAtX(NSInteger x, NSInteger y);  // autoreleased
  void setColor(NSColor* color, NSInteger x, NSInteger y);
  // Raw samples, one NSUInteger per sample, in the bitmap's order.
  void getPixel(NSUInteger* pixel, NSInteger x, NSInteger y);
  void setPixel(const NSUInteger* pixel, NSInteger x, NSInteger y);

  // A Core Graphics image of the pixels as they are now. Owned by the
  // bitmap (not retained for the caller), the same object while the pixels
  // stay the same; null when the data cannot be decoded.
  CGImageRef CGImage();

  // Encoding. Autoreleased data, or nil when the bitmap cannot be encoded in
  // that form (no pixels, a compression that does not fit, ...).
  NSData* TIFFRepresentation();
  NSData* TIFFRepresentationUsingCompression(NSTIFFCompression compression, float factor);
  static NSData* TIFFRepresentationOfImageRepsInArray(NSArray* reps);
  static NSData* TIFFRepresentationOfImageRepsInArray(NSArray* reps, NSTIFFCompression compression,
                                                      float factor);
  // Properties given here override the bitmap's own (setProperty:).
  NSData* representationUsingType(NSBitmapImageFileType type, NSDictionary* properties);
  // TIFF takes every bitmap of the array as a page; the other types the first.
  static NSData* representationOfImageRepsInArray(NSArray* reps, NSBitmapImageFileType type,
                                                  NSDictionary* properties);

  // The property keys above. valueForProperty: answers nil for a key the
  // bitmap has no value for.
  NSObject* valueForProperty(NSString* key);
  void setProperty(NSString* key, NSObject* value);

  // Whether the TIFF compression can be written for this bitmap's depth.
  bool canBeCompressedUsing(NSTIFFCompression compression);
  static void getTIFFCompressionTypes(const NSTIFFCompression** list, NSInteger* count);
  // A copy of the bitmap tagged with another space of the same model
  // (autoreleased); nil for nil or another model.
  NSBitmapImageRep* bitmapImageRepByRetaggingWithColorSpace(NSColorSpace* space);

  bool draw() override;
  bool drawInRect(NSRect rect, NSRect source, NSCompositingOperation op, CGFloat fraction,
                  bool respectFlipped, NSDictionary* hints) override;
  NSObject* copyWithZone(void* zone) const override;

  // Platform additions that show the lazy reading at work.
  struct DecodeStats {
    unsigned fullDecodes = 0;                // decodes of the whole image
    unsigned scaledDecodes = 0;              // reduced-scale decodes for drawing
    uint32_t lastWidth = 0, lastHeight = 0;  // pixels of the latest decode
  };
  DecodeStats decodeStats() const;
  // Process-wide count of decodes of encoded data (full and scaled).
  static uint64_t totalDecodeCount();

  // For NSImage: make the bitmap apply an EXIF orientation (1 to 8) when it
  // decodes, so that it lands upright; pixelsWide/High swap for 5 to 8.
  // Only for bitmaps read from data and not yet decoded.
  void applyOrientationQRX(uint8_t orientation);
  // The orientation its data gives (1 when none).
  uint8_t dataOrientationQRX() const;
  // The resolution the file gives (0 when none).
  void getResolutionQRX(double* dpiX, double* dpiY) const;

  struct Impl;
  Impl& impl() const { return *impl_; }

 protected:
  NSBitmapImageRep();
  ~NSBitmapImageRep() override;

 private:
  // Takes the sample depth, alpha and colour space from the decoded
  // pixels the first time they are asked for.
  void syncFields() const;
  std::unique_ptr<Impl> impl_;
};
