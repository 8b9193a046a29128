// Native objects and host values through the real host, with the family's
// companion plugin loaded (its host classes exist and it hands out the
// registry) or without it.
#pragma once

#include "ConvertTest.h"

#include <convert/ObjectValues.h>
#include <plugin/Guard.h>
#include <plugin/Registration.h>
#include <plugin/Wrappers.h>

#include <cstring>
#include <string>

class ObjectsTest : public ConvertTest {
 protected:
  void SetUp() override {
    ConvertTest::SetUp();
    if (WithCompanion()) {
      const host::LoadResult companion =
          host().loadPlugin(host::testing::ModulePath("QRXCompanion"), {.freshCopy = true});
      ASSERT_TRUE(companion.ok) << companion.error;
      CocoaInit();
      ASSERT_NE(instances, nullptr);
    }
    CurrentREALControlVersion = 13;
  }
  void TearDown() override {
    ConvertTest::TearDown();
    instances = nullptr;
  }
  virtual bool WithCompanion() const { return true; }

  // The host value of a native object, owned by the test.
  static host::Value ToHost(NSObject* object) {
    return host::Value(host::ObjectRef::adopt(NewVariantFromNSObject(object)));
  }
  // A plain object of a class made at run time.
  static NSRef<NSObject> Instance(Class cls) {
    NSRef<NSObject> object = NSRef<NSObject>::adopt(NSObject::alloc()->init());
    object_setClass(object.get(), cls);
    return object;
  }
  // The class of that name, made at run time under `superclass` once.
  static Class RuntimeClass(const char* name, Class superclass = NSObject::classObject()) {
    if (Class existing = objc_lookUpClass(name)) return existing;
    return objc_allocateClassPair(superclass, name);
  }
  // Registers a host wrapper class of the family's layout: the native object
  // in the first word, released by the destructor hook.
  static void RegisterWrapperClass(const char* hostName, const char* superName = nullptr);

  template <class T>
  static T Field(const host::Value& object, std::size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(object.object()) + kREALInstanceDataOffset + offset,
                sizeof value);
    return value;
  }
};

class WithoutCompanionTest : public ObjectsTest {
 protected:
  bool WithCompanion() const override { return false; }
};
