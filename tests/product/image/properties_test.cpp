// The properties of NSImageQRX and its simple methods.
#include "PluginTest.h"

#include <AppKit/NSColor.h>
#include <AppKit/NSImageRep.h>
#include <Foundation/NSString.h>

#include <cstring>

namespace qrxtest {
namespace {

class PropertiesTest : public PluginTest {
 protected:
  // GoogleTest calls only this override, so the base class's SetUp has to be called by hand, and
  // before the classes are registered.
  void SetUp() override {
    PluginTest::SetUp();
    RegisterFamilyClasses();
  }
  // Uses EXPECT and not ASSERT, because ASSERT returns without a value and can't stand in a
  // function that gives one. A getter that is meant to raise must be called through the host
  // directly, since a raise counts as a failure here.
  host::Value Get(const host::Value& object, const char* property) {
    const host::CallResult result = host().get(object, property);
    EXPECT_TRUE(result.ok() && !result.raised()) << property << ": " << result.describe();
    return result.value();
  }
  // A setter that raises fails the test, so a plain Set also checks that the assignment was
  // accepted quietly.
  void Set(const host::Value& object, const char* property, const host::Value& value) {
    const host::CallResult result = host().set(object, property, value);
    EXPECT_TRUE(result.ok() && !result.raised()) << property << ": " << result.describe();
  }
  // An image with bitmap representations of these pixel widths (heights half as much).
  host::Value ImageWithWidths(std::initializer_list<NSInteger> widths) {
    // Built from a size, so it starts without representations and the list of widths decides their
    // number.
    const host::CallResult made = host().construct("NSImageQRX", {10.0, 10.0});
    EXPECT_TRUE(made.ok() && !made.raised()) << made.describe();
    for (NSInteger w : widths) {
      // A bitmap needs at least one pixel each way, so a width of 0 is created as 1 and
      // overwritten below. Heights are halved by integer division: 10 gives 5, 20 gives 10. The
      // image keeps its own reference, and this one ends with the round.
      NSRef<NSBitmapImageRep> rep =
          NSRef<NSBitmapImageRep>::adopt(NSBitmapImageRep::alloc()->initWithBitmapDataPlanes(
              nullptr, w > 0 ? w : 1, w > 1 ? w / 2 : 1, 8, 4, true, false, NSDeviceRGBColorSpace, 0, 0));
      if (w <= 0) rep->setPixelsWide(w);
      ImageOf(made.value())->addRepresentation(rep.get());
    }
    return made.value();
  }
};

TEST_F(PropertiesTest, FlagsAndIntegersReadBackWhatWasSet) {
  const host::Value image = LoadedImage();
  // Each flag is turned from whatever it was, so the test needs no knowledge of the defaults, and
  // is put back so that the next flag starts from the same state.
  for (const char* flag : {"isTemplate", "isFlipped", "cacheDepthMatchesImageDepth",
                           "usesEPSOnResolutionMismatch", "prefersColorMatch", "isCachedSeparately",
                           "isDataRetained", "matchesOnMultipleResolution", "scalesWhenResized"}) {
    SCOPED_TRACE(flag);
    const bool before = Get(image, flag).asBool();
    Set(image, flag, !before);
    EXPECT_EQ(Get(image, flag).asBool(), !before);
    Set(image, flag, before);
    EXPECT_EQ(Get(image, flag).asBool(), before);
  }
  Set(image, "cacheMode", 3);
  EXPECT_EQ(Get(image, "cacheMode").asInt64(), 3);
  // Read from the native image too, so a value kept only in the wrapper would not pass.
  EXPECT_EQ(ImageOf(image)->cacheMode(), 3u);
  EXPECT_TRUE(Get(image, "isValid").asBool());
}

TEST_F(PropertiesTest, SizeIsANewObjectOnEveryRead) {
  const host::Value image = LoadedImage();
  ASSERT_TRUE(Call(image, "setSize(width as double, height as double)", {40.5, 30.25}).ok());
  EXPECT_EQ(Get(image, "width").asDouble(), 40.5);
  EXPECT_EQ(Get(image, "height").asDouble(), 30.25);
  const host::Value first = Get(image, "size");
  const host::Value second = Get(image, "size");
  ASSERT_EQ(host().className(first), "NSSizeQRX");
  EXPECT_NE(first.object(), second.object());
  // The instance data of the size object is two floats, width then height. 40.5 and 30.25 are
  // exact as floats, so they can be compared without a tolerance.
  float wh[2];
  std::memcpy(wh, reinterpret_cast<char*>(first.object()) + host::kInstanceDataOffset, sizeof wh);
  EXPECT_EQ(wh[0], 40.5f);
  EXPECT_EQ(wh[1], 30.25f);
  // Changing the object changes the image only once it is assigned back.
  const float other[2] = {7, 9};
  std::memcpy(reinterpret_cast<char*>(first.object()) + host::kInstanceDataOffset, other, sizeof other);
  EXPECT_EQ(Get(image, "width").asDouble(), 40.5);
  Set(image, "size", first);
  EXPECT_EQ(Get(image, "width").asDouble(), 7.0);
  EXPECT_EQ(Get(image, "height").asDouble(), 9.0);
  // A nil size is taken as zero and not ignored.
  Set(image, "size", host::Value());
  EXPECT_EQ(Get(image, "width").asDouble(), 0.0);
}

TEST_F(PropertiesTest, NamesAndDescriptions) {
  const host::Value image = LoadedImage();
  EXPECT_EQ(Get(image, "Name").asString(), "");
  // The process id sets the name apart from the one another run uses.
  const std::string name = "qrx test image " + std::to_string(::getpid());
  const host::CallResult named = Call(image, "setName(value as String) as Boolean", {host::Value(name)});
  ASSERT_TRUE(named.ok() && !named.raised()) << named.describe();
  EXPECT_TRUE(named.value().asBool());
  EXPECT_EQ(Get(image, "Name").asString(), name);
  // Another image cannot take the name.
  const host::Value other = LoadedImage();
  EXPECT_FALSE(Call(other, "setName(value as String) as Boolean", {host::Value(name)}).value().asBool());
  // On the image that holds the name a nil name counts as success, while a name already taken
  // gives false.
  EXPECT_TRUE(Call(image, "setName(value as String) as Boolean", {host::Value()}).value().asBool());

  Set(image, "accessibilityDescription", "caf\xc3\xa9 au lait");
  EXPECT_EQ(Get(image, "accessibilityDescription").asString(), "caf\xc3\xa9 au lait");
  Set(image, "accessibilityDescription", host::Value());
  EXPECT_EQ(Get(image, "accessibilityDescription").asString(), "");
}

TEST_F(PropertiesTest, BackgroundColorIsWrappedBothWays) {
  const host::Value image = LoadedImage();
  host::ObjectRef color = host().newInstance("NSColorQRX");
  ASSERT_TRUE(color);
  // The wrapper owns one reference to the object in its instance data. This colour is not ours to
  // give away, so it is retained as its pointer is written there.
  NSColor* red = NSColor::colorWithDeviceRed(1, 0, 0, 1);
  *reinterpret_cast<NSObject**>(reinterpret_cast<char*>(color.get()) + host::kInstanceDataOffset) =
      red->retain();
  Set(image, "backgroundColor", host::Value(std::move(color)));
  EXPECT_EQ(ImageOf(image)->backgroundColor(), red);
  const host::Value back = Get(image, "backgroundColor");
  ASSERT_EQ(host().className(back), "NSColorQRX");
  EXPECT_EQ(*reinterpret_cast<NSObject**>(reinterpret_cast<char*>(back.object()) + host::kInstanceDataOffset),
            red);
}

// A colour wrapper that goes takes its registry entry with it: the next one
// asked for is a live object, not the one that went.
TEST_F(PropertiesTest, AColorWrapperThatWentIsMadeAnew) {
  const host::Value image = LoadedImage();
  NSColor* red = NSColor::colorWithDeviceRed(1, 0, 0, 1);
  ImageOf(image)->setBackgroundColor(red);
  // The wrapper dies at the end of each round while the image keeps the colour alive at the same
  // address. A stale entry would thus be found in the second round and lead to a dead object.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const host::Value color = Get(image, "backgroundColor");
    ASSERT_EQ(host().className(color), "NSColorQRX");
    EXPECT_EQ(
        *reinterpret_cast<NSObject**>(reinterpret_cast<char*>(color.object()) + host::kInstanceDataOffset),
        red);
  }
  // Without the companion there is no registry, and only the two rounds above are tested.
  if (CFMutableDictionaryRef registry = Registry()) {
    EXPECT_EQ(CFDictionaryGetValue(registry, red), nullptr);
  }
}

TEST_F(PropertiesTest, PixelExtentsOverTheRepresentations) {
  // For widths 10, 0 and 20 the minimum is 10, not 0, yet the count is still 3. An image without
  // representations gives 0 for both extents.
  const struct {
    std::initializer_list<NSInteger> widths;
    std::int64_t minimum, maximum;
  } cases[] = {
      {{10, 20}, 10, 20},
      {{20, 10, 30}, 10, 30},
      // A representation without a pixel size takes no part in the minimum.
      {{10, 0, 20}, 10, 20},
      {{0, 10}, 10, 10},
      {{}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minimum << " " << c.maximum);
    const host::Value image = ImageWithWidths(c.widths);
    EXPECT_EQ(Get(image, "MinimumPixelWidth").asInt64(), c.minimum);
    EXPECT_EQ(Get(image, "MaximumPixelWidth").asInt64(), c.maximum);
    EXPECT_EQ(Get(image, "RepresentationsCount").asInt64(), static_cast<std::int64_t>(c.widths.size()));
  }
  const host::Value image = ImageWithWidths({10, 20});
  EXPECT_EQ(Get(image, "MinimumPixelHeight").asInt64(), 5);
  EXPECT_EQ(Get(image, "MaximumPixelHeight").asInt64(), 10);
}

TEST_F(PropertiesTest, RepresentationSizesAreBoundsChecked) {
  const host::Value image = ImageWithWidths({10, 20});
  EXPECT_EQ(Call(image, "RepresentationWidth(index as integer) as integer", {1}).value().asInt64(), 20);
  EXPECT_EQ(Call(image, "RepresentationHeight(index as integer) as integer", {0}).value().asInt64(), 5);
  // With two representations the valid indexes are 0 and 1. The rows try one far above, one below,
  // and 2, the first past the end. Each message names the method called, the range and the value.
  const struct {
    const char* declaration;
    int index;
    const char* message;
  } cases[] = {
      {"RepresentationWidth(index as integer) as integer", 5,
       "Parameter index to method RepresentationWidth is too big. Range is 0 to 1, but value is 5."},
      {"RepresentationWidth(index as integer) as integer", -1,
       "Parameter index to method RepresentationWidth is too small. Range is 0 to 1, but value is -1."},
      {"RepresentationHeight(index as integer) as integer", 2,
       "Parameter index to method RepresentationHeight is too big. Range is 0 to 1, but value is 2."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const host::CallResult result = Call(image, c.declaration, {c.index});
    ASSERT_TRUE(result.raised()) << result.describe();
    EXPECT_EQ(result.exception()->className, "OutOfBoundsException");
    EXPECT_EQ(result.exception()->message, c.message);
    // Even when the call raises, its return value is defined as 0.
    EXPECT_EQ(result.value().asInt64(), 0);
  }
}

TEST_F(PropertiesTest, RepresentationsAreAddedAndRemoved) {
  const host::Value image = ImageWithWidths({10});
  host::ObjectRef rep = host().newInstance("NSBitmapImageRepQRX");
  ASSERT_TRUE(rep);
  // The reference from alloc passes to the wrapper when the pointer is stored, so there is no
  // retain and no release here.
  NSBitmapImageRep* bitmap = NSBitmapImageRep::alloc()->initWithBitmapDataPlanes(
      nullptr, 30, 20, 8, 4, true, false, NSDeviceRGBColorSpace, 0, 0);
  *reinterpret_cast<NSObject**>(reinterpret_cast<char*>(rep.get()) + host::kInstanceDataOffset) = bitmap;
  const host::Value wrapper(std::move(rep));

  ASSERT_TRUE(Call(image, "addRepresentation(img as NSImageRepQRX)", {wrapper}).ok());
  EXPECT_EQ(Get(image, "RepresentationsCount").asInt64(), 2);
  EXPECT_EQ(Get(image, "MaximumPixelWidth").asInt64(), 30);
  // The wrapper is the one that was added, so the same native representation is found and taken
  // out, and the first one of 10 pixels stays.
  ASSERT_TRUE(Call(image, "removeRepresentation(img as NSImageRepQRX)", {wrapper}).ok());
  EXPECT_EQ(Get(image, "RepresentationsCount").asInt64(), 1);
  // Nil adds and removes nothing.
  EXPECT_TRUE(Call(image, "addRepresentation(img as NSImageRepQRX)", {host::Value()}).ok());
  EXPECT_TRUE(Call(image, "removeRepresentation(img as NSImageRepQRX)", {host::Value()}).ok());
  EXPECT_EQ(Get(image, "RepresentationsCount").asInt64(), 1);
}

TEST_F(PropertiesTest, NativeExceptionInAGetterGivesZeroAHostExceptionAndOneLogLine) {
  const host::Value image = host().construct("NSImageQRX", {Block(ProbeData("extent-raise"))}).value();
  ASSERT_NE(HandleOf(image), 0);
  // Empties the log of whatever loading wrote, so that the comparison below sees the getter's line
  // alone.
  TakeLog();
  // Called through the host and not through Get, which would count the raise as a failure. The
  // value is 0 and the log line is written in either case; only with the companion does the native
  // exception also reach the host.
  const host::CallResult width = host().get(image, "MaximumPixelWidth");
  ASSERT_TRUE(width.ok()) << width.error();
  EXPECT_EQ(width.value().asInt64(), 0);
  EXPECT_EQ(TakeLog(),
            std::vector<std::string>{"A NSGenericException: the probe has no width, Info: (null)"});
  EXPECT_EQ(width.raised(), CompanionPresent());
  if (width.raised()) {
    EXPECT_EQ(width.exception()->message, "the probe has no width");
  }
}

TEST_F(PropertiesTest, ObjectWithoutImageAnswersNothingAndIgnoresSetters) {
  // Unreadable bytes leave a host object with no native image behind it, the state that all calls
  // below start from.
  const host::Value empty = host().construct("NSImageQRX", {Block({1, 2, 3})}).value();
  ASSERT_EQ(HandleOf(empty), 0);
  EXPECT_FALSE(Get(empty, "isValid").asBool());
  EXPECT_EQ(Get(empty, "width").asDouble(), 0.0);
  EXPECT_TRUE(Get(empty, "size").isNil());
  EXPECT_TRUE(Get(empty, "backgroundColor").isNil());
  EXPECT_EQ(Get(empty, "MaximumPixelWidth").asInt64(), 0);
  Set(empty, "isTemplate", true);
  Set(empty, "accessibilityDescription", "ignored");
  EXPECT_FALSE(Call(empty, "setName(value as String) as Boolean", {"x"}).value().asBool());
  // Index 0 would be out of range for an image without representations, but here nothing is
  // raised: the missing image is noticed before the bounds are checked.
  const host::CallResult width = Call(empty, "RepresentationWidth(index as integer) as integer", {0});
  EXPECT_FALSE(width.raised());
  EXPECT_EQ(width.value().asInt64(), 0);
  EXPECT_TRUE(Call(empty, "recache").ok());
  EXPECT_TRUE(Call(empty, "cancelIncrementalLoad").ok());
}

}  // namespace
}  // namespace qrxtest
