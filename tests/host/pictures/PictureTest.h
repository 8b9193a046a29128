// Fixtures of the picture tests: the host under a configuration of the
// test's choosing, the picture entry points as a plugin reaches them, and
// helpers that read pixels straight from memory.
#pragma once

#include <host/Host.h>
#include <host/Pictures.h>
#include <host/testing/HostTest.h>

#include "picture_fixtures.h"

#include <CoreGraphics/CGBitmapContext.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

namespace picture_test {

using Obj = REALobjectStruct*;
using Bytes = std::array<std::uint8_t, 4>;

inline constexpr const char* kDrawPicture =
    "DrawPicture(Image as Picture, x as Integer, y as Integer, w as Integer, h as Integer, "
    "sx as Integer = 0, sy as Integer = 0, sw as Integer = -10000, sh as Integer = -10000)";
using DrawPictureFn = void (*)(Obj graphics, Obj picture, std::intptr_t x, std::intptr_t y, std::intptr_t w,
                               std::intptr_t h, std::intptr_t sx, std::intptr_t sy, std::intptr_t sw,
                               std::intptr_t sh);

// The entry points a plugin uses for pictures, looked up by their names.
struct Calls {
  Obj (*newPicture)(std::int32_t, std::int32_t, std::int32_t);
  bool (*lock)(Obj, host::REALpictureDescription*);
  bool (*lockOfType)(Obj, host::REALpictureDescription*, std::int32_t);
  void (*unlock)(Obj);
  void (*clearCache)(Obj);
  Obj (*graphics)(Obj);
  Obj (*mask)(Obj, std::uint8_t);
  CGImageRef (*copyCGImage)(Obj);
  void* (*loadObjectMethod)(Obj, const char*);
  Obj (*newInstance)(const char*);
  void (*unlockObject)(Obj);
  bool (*getInt)(Obj, const char*, std::int32_t*);
  bool (*getBool)(Obj, const char*, std::uint8_t*);
};
Calls ResolveCalls();

class PictureTest : public host::testing::HostTest {
 protected:
  void SetUp() override { Configure({}); }
  // Resets the host to the configuration and counts the ledger from here.
  void Configure(const host::Config& config);

  // Takes over a reference an entry point handed out.
  static host::ObjectRef Adopt(Obj o) { return host::ObjectRef::adopt(o); }
  host::ObjectRef NewPicture(std::int32_t w, std::int32_t h) { return Adopt(calls.newPicture(w, h, 32)); }
  // Draws through the loaded DrawPicture of dest's graphics object, as a plugin does.
  void Draw(Obj dest, Obj src, std::intptr_t x, std::intptr_t y, std::intptr_t w, std::intptr_t h,
            std::intptr_t sx = 0, std::intptr_t sy = 0, std::intptr_t sw = -10000, std::intptr_t sh = -10000);

  // Checks that the host noted misuse since the ledger was last counted,
  // each note naming `what`, and that nothing made since is still alive;
  // then counts afresh.
  void ExpectOnlyFaults(std::string_view what);

  Calls calls{};
};

// The four bytes of pixel (x, y) as they lie in the picture's memory,
// found through a lock of the picture's own description.
Bytes MemoryBytes(const Calls& calls, Obj picture, int x, int y);
// Writes them there (and clears the picture's cache, as a plugin must).
void WriteMemoryBytes(const Calls& calls, Obj picture, int x, int y, Bytes bytes);

// The pixels of an image as straight RGBA, row 0 at the top.
std::vector<host::RGBA> ImagePixels(CGImageRef image);

inline constexpr host::RGBA kRed{255, 0, 0, 255};
inline constexpr host::RGBA kBlue{0, 0, 255, 255};
inline constexpr host::RGBA kGreen{0, 255, 0, 255};
inline constexpr host::RGBA kWhite{255, 255, 255, 255};
inline constexpr host::RGBA kBlack{0, 0, 0, 255};

}  // namespace picture_test
