// Bitmap contexts: drawing into pixels in memory, the caller's or their own.
//
// Supported combinations (8 bits per component), as in Core Graphics:
//   RGB, 32 bits per pixel, alpha info 1 to 6 (premultiplied or not, alpha
//     first or last, or a skipped byte), byte order default/32Big (bytes in
//     memory as the alpha info names them: A,R,G,B or R,G,B,A) or 32Little
//     (the 32-bit word in little-endian order: B,G,R,A or A,B,G,R);
//   device grey, 8 bits per pixel, kCGImageAlphaNone;
//   alpha only: null colour space, 8 bits per pixel, kCGImageAlphaOnly.
// Anything else gives null, as do zero sizes, sides above 32767 pixels
// (the drawing engine's fixed-point limit), a bytes-per-row below the
// width's need, byte counts that would overflow, and memory of the
// context's own above 1 GiB.
#pragma once

#include <CoreGraphics/CGContext.h>

// Called once when the context goes away, with the info and data it was
// made with (CGBitmapContextCreateWithData).
using CGBitmapContextReleaseDataCallback = void (*)(void* releaseInfo, void* data);

// `data` null: the context allocates zeroed memory of its own. bytesPerRow 0:
// the context chooses (a multiple of 4 bytes).
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo);
CGContextRef CGBitmapContextCreateWithData(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                           size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                                           CGBitmapContextReleaseDataCallback releaseCallback,
                                           void* releaseInfo);

// 0 or null for null and for contexts that are not bitmap contexts.
void* CGBitmapContextGetData(CGContextRef c);
size_t CGBitmapContextGetWidth(CGContextRef c);
size_t CGBitmapContextGetHeight(CGContextRef c);
size_t CGBitmapContextGetBitsPerComponent(CGContextRef c);
size_t CGBitmapContextGetBitsPerPixel(CGContextRef c);
size_t CGBitmapContextGetBytesPerRow(CGContextRef c);
CGColorSpaceRef CGBitmapContextGetColorSpace(CGContextRef c);  // not retained
CGImageAlphaInfo CGBitmapContextGetAlphaInfo(CGContextRef c);
CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef c);
// A copy of the pixels as an image of the same layout, with a reference for
// the caller.
CGImageRef CGBitmapContextCreateImage(CGContextRef c);
