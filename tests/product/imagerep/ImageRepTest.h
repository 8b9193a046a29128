// The fixture of the representation classes' tests: the product's fixture
// with the family's value classes these classes create (NSRectQRX,
// NSColorSpaceQRX, and CGImageQRX in its Core Foundation layout) present.
#pragma once

#include "PluginTest.h"

#include <CoreGraphics/CGImage.h>
#include <Foundation/NSData.h>
#include <Foundation/NSGeometry.h>

#include <string_view>

namespace qrxtest {

inline constexpr const char* kBitmapClass = "NSBitmapImageRepQRX";

// The bytes of native data (none for nil).
std::vector<std::uint8_t> BytesOfNative(NSData* data);

class ImageRepTest : public PluginTest {
 protected:
  void SetUp() override;

  host::CallResult SharedOf(std::string_view className, std::string_view member,
                            const std::vector<host::Value>& args = {});
  // A bitmap object made by the data constructor from an encoded test image.
  host::Value BitmapFromData(NSBitmapImageFileType type = 4);
  NSBitmapImageRep* BitmapOf(const host::Value& object);
  // A new object of the class after its hooks, for calling one Constructor
  // by its declaration.
  host::Value NewObject(std::string_view className);
  // The pointer-sized word at byte offset 24 of a host object.
  void* SlotOf(const host::Value& object);
  // The floats at byte offsets 24, 28, ... of a host object.
  NSSize SizeIn(const host::Value& object);
  NSRect RectIn(const host::Value& object);
};

}  // namespace qrxtest
