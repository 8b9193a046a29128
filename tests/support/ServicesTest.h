// Small helpers of the services tests.
#pragma once

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSImage.h>
#include <Foundation/NSAutoreleasePool.h>

#include <gtest/gtest.h>

#include <array>

namespace servicestest {

// The RGBA of a pixel of a bitmap, row 0 at the top.
inline std::array<NSUInteger, 4> PixelAt(NSImageRep* rep, NSInteger x, NSInteger y) {
  std::array<NSUInteger, 4> px{};
  static_cast<NSBitmapImageRep*>(rep)->getPixel(px.data(), x, y);
  return px;
}

class ServicesTest : public ::testing::Test {
 protected:
  AutoreleasePoolScope pool_;
};

}  // namespace servicestest
