// The type lists and named images.
#include "PluginTest.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>

namespace qrxtest {
namespace {

using TypesTest = PluginTest;

// Each declaration is compared with what the class method of NSImage returns in the same process,
// so the test holds no fixed list of formats and stays right when the system supports others.
TEST_F(TypesTest, TypeListsHoldCocoasListsInItsOrder) {
  const struct {
    const char* declaration;
    NSArray* (*list)();
  } cases[] = {
      {"imageUnfilteredFileTypes as string()", &NSImage::imageUnfilteredFileTypes},
      {"imageFileTypes as string()", &NSImage::imageFileTypes},
      {"imageTypes as string()", &NSImage::imageTypes},
      {"imageUnfilteredTypes as string()", &NSImage::imageUnfilteredTypes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declaration);
    NSArray* expected = c.list();
    ASSERT_NE(expected->count(), 0u);  // so that the comparison compares something
    ExpectSharedList(c.declaration, expected);
  }
}

// The process id in the name keeps test processes that run side by side from using the same one.
TEST_F(TypesTest, NamedImageIsTheImageCocoaKeepsUnderTheName) {
  const host::Value image = LoadedImage();
  const std::string name = "qrx named " + std::to_string(::getpid());
  ASSERT_TRUE(Call(image, "setName(value as String) as Boolean", {host::Value(name)}).value().asBool());
  const host::CallResult named = Shared("imageNamed(name as string) as NSImageQRX", {host::Value(name)});
  ASSERT_TRUE(named.ok() && !named.raised()) << named.describe();
  EXPECT_EQ(HandleOf(named.value()), HandleOf(image));
  // The handle must match in either case; that the same host object comes back is expected only
  // with the companion present.
  if (CompanionPresent()) {
    EXPECT_EQ(named.value().object(), image.object());
  }
  // An unknown name and a nil name both give nil without an exception.
  for (const host::Value& missing : {host::Value("no image is called this"), host::Value()}) {
    const host::CallResult none = Shared("imageNamed(name as string) as NSImageQRX", {missing});
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_FALSE(none.raised());
    EXPECT_TRUE(none.value().isNil());
  }
  // A nil name is accepted and answers true; in Cocoa it takes the image's name away again, so the
  // name does not outlast the test.
  EXPECT_TRUE(Call(image, "setName(value as String) as Boolean", {host::Value()}).value().asBool());
}

}  // namespace
}  // namespace qrxtest
