// Fixtures for the imaging tests: bitmaps whose top half differs from the
// bottom half, encoded with the codec layer, and ways to read pixels back.
#pragma once

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSImage.h>
#include <Foundation/NSAutoreleasePool.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "codecs/Codecs.h"

namespace imaging::test {

using RGBA = std::array<int, 4>;

// Colours of the halves: red on top, blue below, with a gradient across.
inline constexpr RGBA kTop = {220, 30, 40, 255};
inline constexpr RGBA kBottom = {20, 60, 210, 255};

// w by h, 8-bit RGB (or RGBA with alpha), top half kTop and bottom half
// kBottom; with alpha the right half is transparent.
codecs::Bitmap halves(uint32_t w, uint32_t h, bool alpha = false);
// A smooth gradient that lossy codecs keep well, top half bright.
codecs::Bitmap gradient(uint32_t w, uint32_t h);

// Encoded with the codec layer; fails the test when it cannot.
codecs::Bytes encode(const codecs::Bitmap& b, codecs::Format format);
NSData* dataOf(const codecs::Bytes& bytes);  // autoreleased
// A JPEG carrying an EXIF block with the orientation and a few tags
// (ExposureTime 1/125, FNumber 2.8, ISOSpeedRatings 200, DateTimeOriginal).
codecs::Bytes jpegWithExif(const codecs::Bitmap& b, uint16_t orientation);
// A palette PNG (colour type 3) of the given colours, one row per colour.
codecs::Bytes palettePng(const std::vector<RGBA>& colours, uint32_t width);

// The unpremultiplied 8-bit colour of a pixel (x, y from the top left).
RGBA pixel(NSBitmapImageRep* rep, int x, int y);
// An RGBA canvas of w by h pixels, cleared.
NSRef<NSBitmapImageRep> canvas(int w, int h);
// Runs draw with a context on the canvas current.
void drawInto(NSBitmapImageRep* canvas, const std::function<void()>& draw, bool flipped = false);

// Near, channel by channel.
::testing::AssertionResult near(const RGBA& actual, const RGBA& expected, int tolerance);

std::string fixturePath(const char* name);  // tests/data/codecs/name

// A pool per test, and quiet logs.
class ImagingTest : public ::testing::Test {
 protected:
  AutoreleasePoolScope pool_;
};

}  // namespace imaging::test
