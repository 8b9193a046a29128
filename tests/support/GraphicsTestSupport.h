// Small fixtures for the drawing tests: contexts, images made from bytes,
// and pixel access.
#pragma once

#include "halves.h"

#include <CoreGraphics/CoreGraphics.h>
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSString.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gfx {

using Context = NSRef<CGContext>;
using Image = NSRef<CGImage>;
using Pixel = std::array<uint8_t, 4>;

inline NSRef<CGColorSpace> Rgb() {
  return NSRef<CGColorSpace>::adopt(CGColorSpaceCreateDeviceRGB());
}
inline NSRef<CGColorSpace> Grey() {
  return NSRef<CGColorSpace>::adopt(CGColorSpaceCreateDeviceGray());
}

// An RGB context with memory of its own. Premultiplied first, big-endian
// order by default: bytes A, R, G, B.
inline Context MakeContext(size_t w, size_t h, CGBitmapInfo info = kCGImageAlphaPremultipliedFirst) {
  return Context::adopt(CGBitmapContextCreate(nullptr, w, h, 8, 0, Rgb().get(), info));
}

// The 4 bytes of pixel (x, row) as they sit in memory; row 0 is the first
// row of memory.
inline Pixel At(CGContextRef c, size_t x, size_t row) {
  const auto* p = static_cast<const uint8_t*>(CGBitmapContextGetData(c)) +
                  row * CGBitmapContextGetBytesPerRow(c) + x * CGBitmapContextGetBitsPerPixel(c) / 8;
  Pixel out{};
  std::memcpy(out.data(), p, CGBitmapContextGetBitsPerPixel(c) / 8);
  return out;
}
inline uint8_t Byte(CGContextRef c, size_t x, size_t row) {
  return static_cast<const uint8_t*>(CGBitmapContextGetData(c))[row * CGBitmapContextGetBytesPerRow(c) + x];
}
inline void Set(CGContextRef c, size_t x, size_t row, Pixel v) {
  auto* p = static_cast<uint8_t*>(CGBitmapContextGetData(c)) + row * CGBitmapContextGetBytesPerRow(c) +
            x * CGBitmapContextGetBitsPerPixel(c) / 8;
  std::memcpy(p, v.data(), CGBitmapContextGetBitsPerPixel(c) / 8);
}

// An image over a copy of `bytes`, rows from the top.
inline Image MakeImage(size_t w, size_t h, size_t bpc, size_t bpp, size_t bytesPerRow, CGColorSpaceRef space,
                       CGBitmapInfo info, const std::vector<uint8_t>& bytes, const CGFloat* decode = nullptr,
                       bool interpolate = true) {
  auto* copy = new std::vector<uint8_t>(bytes);
  NSRef<CGDataProvider> provider = NSRef<CGDataProvider>::adopt(CGDataProviderCreateWithData(
      copy, copy->data(), copy->size(),
      [](void* info, const void*, size_t) { delete static_cast<std::vector<uint8_t>*>(info); }));
  return Image::adopt(CGImageCreate(w, h, bpc, bpp, bytesPerRow, space, info, provider.get(), decode,
                                    interpolate, kCGRenderingIntentDefault));
}

inline Image MakeMask(size_t w, size_t h, const std::vector<uint8_t>& bytes, bool interpolate = false) {
  auto* copy = new std::vector<uint8_t>(bytes);
  NSRef<CGDataProvider> provider = NSRef<CGDataProvider>::adopt(CGDataProviderCreateWithData(
      copy, copy->data(), copy->size(),
      [](void* info, const void*, size_t) { delete static_cast<std::vector<uint8_t>*>(info); }));
  return Image::adopt(CGImageMaskCreate(w, h, 8, 8, w, provider.get(), nullptr, interpolate));
}

inline constexpr Pixel kRed{255, 255, 0, 0};   // A, R, G, B
inline constexpr Pixel kBlue{255, 0, 0, 255};  // A, R, G, B

// w x h, opaque; the top half (the first rows of memory) red, the bottom
// half blue. Bytes A, R, G, B.
inline Image TopRedBottomBlue(size_t w, size_t h) {
  halves::Plan plan;
  plan.width = static_cast<uint32_t>(w);
  plan.height = static_cast<uint32_t>(h);
  plan.top = halves::Fill::solid({255, 0, 0, 255});
  plan.bottom = halves::Fill::solid({0, 0, 255, 255});
  plan.alphaSample = 0;
  plan.premultiplied = true;
  return MakeImage(w, h, 8, 32, w * 4, Rgb().get(), kCGImageAlphaPremultipliedFirst, halves::Pixels8(plan));
}

// Every row of the context equals the colour, rows [0, h/2) `top` and the
// rest `bottom`.
inline void ExpectHalves(CGContextRef c, Pixel top, Pixel bottom) {
  const size_t w = CGBitmapContextGetWidth(c), h = CGBitmapContextGetHeight(c);
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << ", row " << y);
      ASSERT_EQ(At(c, x, y), y < h / 2 ? top : bottom);
    }
}

inline int Diff(int a, int b) {
  return a > b ? a - b : b - a;
}

class GraphicsTest : public ::testing::Test {
 protected:
  AutoreleasePoolScope pool_;
};

}  // namespace gfx
