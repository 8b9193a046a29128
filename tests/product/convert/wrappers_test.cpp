// Wrapper objects and the registry, with host classes registered here as a
// plugin of the family registers them.
#include "ConvertTest.h"

#include <plugin/Guard.h>
#include <plugin/Registration.h>
#include <plugin/Wrappers.h>

#include <AppKit/NSImage.h>
#include <Foundation/NSString.h>

#include <string>

namespace {

// Destructor hook shared by the three host classes below: it fetches the native object from the
// dying wrapper and drops it.
void DropSlot(REALobject obj) {
  DropWrappedObject(WrappedObject(obj));
}

// 8 + 189 characters, one more than the 196 that are still looked up, so this is the shortest name
// that is passed over.
const std::string kLongName = "QRXProbe" + std::string(189, 'L');  // 197 characters
// gLongClass keeps a pointer into this string, so it has to be a global defined before that
// definition.
const std::string kLongHostName = kLongName + "QRX";

REALclassDefinition gBaseClass = {13, "QRXProbeBaseQRX", nullptr, 8, 0, nullptr, &DropSlot};
REALclassDefinition gLongClass = {13, kLongHostName.c_str(), nullptr, 8, 0, nullptr, &DropSlot};
REALclassDefinition gImageClass = {13, "NSImageQRX", nullptr, 8, 0, nullptr, &DropSlot};

class WrappersTest : public ConvertTest {
 protected:
  void SetUp() override {
    ConvertTest::SetUp();
    CurrentREALControlVersion = 13;
    for (REALclassDefinition* def : {&gBaseClass, &gLongClass, &gImageClass}) {
      // The definitions are globals that the tests share, so the version is written again before
      // each registration.
      def->version = 13;
      MyREALRegisterClass(def);
    }
    // Static, because the Objective-C runtime refuses a second class of the same name in one
    // process, while SetUp runs for each test. The base comes first, since the other two derive
    // from it.
    static Class base = objc_allocateClassPair(NSObject::classObject(), "QRXProbeBase");
    static Class child = objc_allocateClassPair(base, "QRXProbeChild");
    static Class longClass = objc_allocateClassPair(base, kLongName.c_str());
    base_ = base;
    child_ = child;
    long_ = longClass;
  }
  void TearDown() override {
    // The registry pointer is global. Clearing it here covers a test that stopped early at an
    // ASSERT, so the next one starts without a registry.
    instances = nullptr;
    ConvertTest::TearDown();
  }
  // Makes a plain NSObject and then changes its class. That works because the probe classes add no
  // instance variables, so the memory layout stays the same.
  NSRef<NSObject> Make(Class cls) {
    NSRef<NSObject> object = NSRef<NSObject>::adopt(NSObject::alloc()->init());
    object_setClass(object.get(), cls);
    return object;
  }
  Class base_ = nullptr, child_ = nullptr, long_ = nullptr;
};

TEST_F(WrappersTest, MostSpecificHostClassAlongTheChainWins) {
  // The child has no host class of its own, and the long class has one whose name is too long, so
  // both end at the base.
  for (Class cls : {child_, long_}) {
    SCOPED_TRACE(cls->name());
    NSRef<NSObject> object = Make(cls);
    const host::Value first(host::ObjectRef::adopt(NewNSObjectQRX(object.get(), NSObject::classObject())));
    const host::Value second(host::ObjectRef::adopt(NewNSObjectQRX(object.get(), base_)));
    ASSERT_FALSE(first.isNil());
    // A class name longer than 196 characters is passed over for its superclass.
    EXPECT_EQ(host().className(first), "QRXProbeBaseQRX");
    EXPECT_NE(first.object(), second.object());
    EXPECT_EQ(WrappedObject(first.object()), object.get());
    // One reference is held by the test and one by each of the two wrappers.
    EXPECT_EQ(object->retainCount(), 3u);
  }
}

TEST_F(WrappersTest, ObjectOfAnotherClassThanRequiredLeavesNothingBehind) {
  NSRef<NSObject> object = Make(child_);
  // A wrong class, a null object and a null class are refused, and the count of 1 below shows that
  // no refused call kept a reference.
  EXPECT_EQ(NewNSObjectQRX(object.get(), NSString::classObject()), nullptr);
  EXPECT_EQ(NewNSObjectQRX(nullptr, base_), nullptr);
  EXPECT_EQ(NewNSObjectQRX(object.get(), nullptr), nullptr);
  EXPECT_EQ(object->retainCount(), 1u);
}

TEST_F(WrappersTest, RegistryGivesTheSameWrapperWhileItHoldsTheObject) {
  // With null callbacks the dictionary stores bare pointers and retains neither side, so an entry
  // does not keep its wrapper alive.
  instances = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
  NSRef<NSImage> image = NSRef<NSImage>::adopt(reinterpret_cast<NSImage*>(NSObject::alloc()->init()));
  {
    const host::Value first(host::ObjectRef::adopt(NewNSImageQRX(image.get())));
    const host::Value second(host::ObjectRef::adopt(NewNSImageQRX(image.get())));
    ASSERT_FALSE(first.isNil());
    EXPECT_EQ(first.object(), second.object());
    EXPECT_EQ(CFDictionaryGetValue(instances, image.get()), first.object());
  }
  // The destructor hook removed the entry: a new wrapper now.
  EXPECT_EQ(CFDictionaryGetValue(instances, image.get()), nullptr);
  const host::Value third(host::ObjectRef::adopt(NewNSImageQRX(image.get())));
  EXPECT_FALSE(third.isNil());
  EXPECT_EQ(NewNSImageQRX(nullptr), nullptr);
  // The third wrapper lives until the end of the test, longer than the dictionary. The global is
  // therefore cleared before the release, so that the destructor hook does not reach into a freed
  // registry.
  CFMutableDictionaryRef registry = instances;
  instances = nullptr;
  CFRelease(registry);
}

TEST_F(WrappersTest, WithoutRegistryEveryCallMakesANewWrapper) {
  NSRef<NSObject> object = NSRef<NSObject>::adopt(NSObject::alloc()->init());
  const host::Value first(host::ObjectRef::adopt(WrapRegistered(object.get(), "NSImageQRX")));
  const host::Value second(host::ObjectRef::adopt(WrapRegistered(object.get(), "NSImageQRX")));
  EXPECT_NE(first.object(), second.object());
  // Host classes the host does not know give null.
  EXPECT_EQ(NewNSColorSpaceQRX(reinterpret_cast<NSColorSpace*>(object.get())), nullptr);
  EXPECT_EQ(NewNSColorQRX(reinterpret_cast<NSColor*>(object.get())), nullptr);
}

}  // namespace
