// NSColorQRX and NSColorSpaceQRX: the colours and spaces they hold, their
// members, and their entries in the shared registry of wrappers.
#include "CompanionTest.h"

#include <AppKit/NSColor.h>
#include <AppKit/NSColorSpace.h>
#include <AppKit/NSGraphics.h>
#include <CoreFoundation/CFDictionary.h>
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSException.h>

#include <vector>

namespace {

using companion_test::CompanionTest;
using companion_test::WordOf;

// Checks colour and colour space wrappers from both sides: members are read through the host,
// while the native object is read from word 0 of the wrapper and looked up in the shared registry.
// The registry maps a native object to its wrapper and is fetched by a message to NSException.
// Tests that count its entries first let their host values go out of scope, since a living wrapper
// keeps its entry.
CFMutableDictionaryRef Registry() {
  return objc_msgSendClass<CFMutableDictionaryRef>(NSException::classObject(), "GetInstancesDictionaryQRX");
}

// Borrows the pointer in word 0 without adding a reference, so a test that needs the object after
// the wrapper has gone must retain it first.
NSObject* NativeOf(const host::Value& wrapper) {
  return reinterpret_cast<NSObject*>(WordOf(wrapper, 0));
}

class CompanionColorsTest : public CompanionTest {
 protected:
  // A failed call is recorded as a test failure here; the -1 lets the caller go on to its other
  // checks.
  double number(const host::Value& object, const char* property) {
    host::CallResult r = host().get(object, property);
    EXPECT_TRUE(r.ok() && !r.raised()) << property << ": " << r.describe();
    return r.ok() && !r.value().isNil() ? r.value().asDouble() : -1;
  }
  // Compares exactly, so expected values must be what a float holds once widened to double. rgba
  // needs four entries.
  void expectComponents(const host::Value& color, const std::vector<double>& rgba) {
    const char* names[] = {"Red", "Green", "Blue", "Alpha"};
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(number(color, names[i]), rgba[i]) << names[i];
  }
};

struct ColorRow {
  const char* what;
  std::vector<host::Value> args;
  std::vector<double> rgba;
};

TEST_F(CompanionColorsTest, ConstructorMakesADeviceRGBColour) {
  // Components pass through float: 0.25 survives unchanged, but 0.1 comes back as about
  // 0.10000000149, hence the f suffixes in the third row. Out-of-range input is cut to 0 to 1, so
  // 1.5 gives 1 and -1.0 gives 0, and a missing alpha counts as 1.
  const ColorRow rows[] = {
      {"four components", {0.25, 0.5, 0.75, 0.125}, {0.25, 0.5, 0.75, 0.125}},
      {"alpha left out", {1.0, 0.0, 0.5}, {1, 0, 0.5, 1}},
      {"narrowed to floats", {0.1, 0.2, 0.3, 0.4}, {0.1f, 0.2f, 0.3f, 0.4f}},
      {"clamped", {1.5, -1.0, 0.5, 2.0}, {1, 0, 0.5, 1}},
  };
  for (const ColorRow& row : rows) {
    SCOPED_TRACE(row.what);
    host::CallResult made = host().construct("NSColorQRX", row.args);
    ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
    expectComponents(made.value(), row.rgba);
    // The cast gives null for an object of another class, so the next check covers the type as
    // well as the presence.
    NSColor* native = objc_cast<NSColor>(NativeOf(made.value()));
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(native->colorSpaceName()->isEqualToString(NSDeviceRGBColorSpace));
    EXPECT_EQ(host().get(made.value(), "Handle").get().asUInt64(), WordOf(made.value(), 0));
  }
}

TEST_F(CompanionColorsTest, ColourIsReleasedAndUnregisteredWithItsWrapper) {
  // Declared outside the block so that both colours outlive the wrapper and their counts can still
  // be read.
  NSRef<NSColor> first, second;
  {
    host::CallResult made = host().construct("NSColorQRX", {0.0, 0.0, 1.0});
    ASSERT_TRUE(made.ok()) << made.describe();
    const host::Value& color = made.value();
    first = NSRef<NSColor>::retain(objc_cast<NSColor>(NativeOf(color)));
    ASSERT_TRUE(first);
    EXPECT_EQ(CFDictionaryGetValue(Registry(), first.get()), color.object());
    // One reference is the wrapper's, the other is held by first.
    EXPECT_EQ(first->retainCount(), 2u);

    // Constructing again replaces the colour.
    host::CallResult again = host().call(color, "Constructor", {1.0, 1.0, 0.0, 0.5});
    ASSERT_TRUE(again.ok() && !again.raised()) << again.describe();
    second = NSRef<NSColor>::retain(objc_cast<NSColor>(NativeOf(color)));
    ASSERT_TRUE(second);
    // Holding first keeps its address in use, so a different pointer proves that a new colour was
    // made.
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(first->retainCount(), 1u);
    EXPECT_EQ(CFDictionaryGetValue(Registry(), first.get()), nullptr);
    EXPECT_EQ(CFDictionaryGetValue(Registry(), second.get()), color.object());
    expectComponents(color, {1, 1, 0, 0.5});
  }
  // The block has ended and the wrapper with it, which leaves the reference held by second.
  EXPECT_EQ(second->retainCount(), 1u);
  EXPECT_EQ(CFDictionaryGetCount(Registry()), 0);
}

// Colours that other plugins wrap may be grey; they still answer as RGB.
TEST_F(CompanionColorsTest, GreyAndEmptyWrappersAnswerTheirComponents) {
  host::Value grey = make("NSColorQRX");
  {
    // The pool drains before the components are read, so by then the colour lives on the reference
    // stored in word 0, which the wrapper gives back when it goes.
    AutoreleasePoolScope pool;
    NSColor* white = NSColor::colorWithDeviceWhite(0.5f, 0.25f);
    companion_test::SetWord(grey, 0, reinterpret_cast<std::uintptr_t>(white->retain()));
  }
  expectComponents(grey, {0.5, 0.5, 0.5, 0.25});
  expectComponents(make("NSColorQRX"), {0, 0, 0, 0});
  // The components are read-only: the assignment itself is refused.
  EXPECT_FALSE(host().set(grey, "Red", 1.0).ok());
}

TEST_F(CompanionColorsTest, ColourTellsItsSpace) {
  host::CallResult made = host().construct("NSColorQRX", {0.5, 0.5, 0.5});
  ASSERT_TRUE(made.ok()) << made.describe();
  host::CallResult space = host().get(made.value(), "colorSpace");
  ASSERT_TRUE(space.ok() && !space.raised()) << space.describe();
  EXPECT_EQ(host().className(space.value()), "NSColorSpaceQRX");
  EXPECT_EQ(number(space.value(), "colorSpaceModel"), NSRGBColorSpaceModel);
}

struct SpaceRow {
  const char* method;
  // Gives the native space to compare with; the pointer check relies on it returning the same
  // shared object at each call.
  NSColorSpace* (*native)();
  NSColorSpaceModel model;
  int components;
};

TEST_F(CompanionColorsTest, SharedSpacesAreWrappedOnce) {
  const SpaceRow rows[] = {
      {"GenericRGB", &NSColorSpace::genericRGBColorSpace, NSRGBColorSpaceModel, 3},
      {"DeviceRGB", &NSColorSpace::deviceRGBColorSpace, NSRGBColorSpaceModel, 3},
      {"GenericGray", &NSColorSpace::genericGrayColorSpace, NSGrayColorSpaceModel, 1},
      {"DeviceGray", &NSColorSpace::deviceGrayColorSpace, NSGrayColorSpaceModel, 1},
      {"SRGB", &NSColorSpace::sRGBColorSpace, NSRGBColorSpaceModel, 3},
  };
  for (const SpaceRow& row : rows) {
    SCOPED_TRACE(row.method);
    host::CallResult a = host().callShared("NSColorSpaceQRX", row.method);
    host::CallResult b = host().callShared("NSColorSpaceQRX", row.method);
    ASSERT_TRUE(a.ok() && !a.raised() && b.ok()) << a.describe();
    // Both results are alive here, so the second call must find the registered wrapper instead of
    // making another.
    EXPECT_EQ(a.value().object(), b.value().object());
    EXPECT_EQ(NativeOf(a.value()), row.native());
    EXPECT_EQ(CFDictionaryGetValue(Registry(), row.native()), a.value().object());
    EXPECT_EQ(number(a.value(), "colorSpaceModel"), row.model);
    EXPECT_EQ(number(a.value(), "numberOfColorComponents"), row.components);
    host::CallResult name = host().get(a.value(), "localizedName");
    ASSERT_TRUE(name.ok()) << name.describe();
    EXPECT_EQ(name.value().asString(), row.native()->localizedName()->UTF8String());
  }
  // The wrappers went at the end of each pass, and their entries with them, although the shared
  // spaces live on.
  EXPECT_EQ(CFDictionaryGetCount(Registry()), 0);
}

TEST_F(CompanionColorsTest, SpaceGivesItsCoreGraphicsSpace) {
  host::CallResult space = host().callShared("NSColorSpaceQRX", "GenericGray");
  ASSERT_TRUE(space.ok()) << space.describe();
  host::CallResult cg = host().get(space.value(), "CGColorSpace");
  ASSERT_TRUE(cg.ok() && !cg.raised()) << cg.describe();
  EXPECT_EQ(host().className(cg.value()), "CGColorSpaceQRX");
  EXPECT_EQ(WordOf(cg.value(), 0),
            reinterpret_cast<std::uintptr_t>(NSColorSpace::genericGrayColorSpace()->CGColorSpace()));
  EXPECT_EQ(number(cg.value(), "Model"), kCGColorSpaceModelMonochrome);

  // A wrapper made without a native space answers nil and the unknown model and raises nothing.
  host::Value empty = make("NSColorSpaceQRX");
  EXPECT_TRUE(host().get(empty, "CGColorSpace").get().isNil());
  EXPECT_EQ(number(empty, "colorSpaceModel"), NSUnknownColorSpaceModel);
}

}  // namespace
