// The companion's native exception support: the three class methods it adds
// to NSException, the shared registry, the host exceptions it makes of
// native ones, and its own functions turning exceptions into host ones.
#include "CompanionTest.h"

#include <CoreFoundation/CFDictionary.h>
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSException.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSString.h>

#include <new>
#include <stdexcept>

namespace {

constexpr const char* kClassMethods[] = {"GetInstancesDictionaryQRX", "PrepareNSExceptionQRX",
                                         "NewNSExceptionQRX:"};

// Asked before any test runs, so before anything loaded the companion.
bool AnswersAnyClassMethod() {
  for (const char* sel : kClassMethods)
    if (NSException::classObject()->respondsToSelector(sel)) return true;
  return false;
}
const bool gAnsweredBeforeLoading = AnswersAnyClassMethod();

// Native objects whose description fails, the way a framework call fails.
enum class Failure { native, standard, memory };
Failure gFailure = Failure::native;

class Troublemaker : public NSObject {
  OBJC_CLASS(Troublemaker, NSObject)
  NSString* description() const override {
    switch (gFailure) {
      case Failure::native:
        NSException::raise(CFSTR("QRXTestException"), "description failed: %d", 42);
      case Failure::standard:
        throw std::runtime_error("not a native exception");
      case Failure::memory:
        throw std::bad_alloc();
    }
    return nullptr;
  }
};

}  // namespace

OBJC_CLASS_IMPL(Troublemaker)

namespace {

using companion_test::CompanionTest;

CFMutableDictionaryRef Registry() {
  return objc_msgSendClass<CFMutableDictionaryRef>(NSException::classObject(), "GetInstancesDictionaryQRX");
}

// A host exception made from a native one, as a plugin's guard asks for it.
host::Value Convert(NSException* exception) {
  auto object = host::ObjectRef::adopt(
      objc_msgSendClass<host::REALobject>(NSException::classObject(), "NewNSExceptionQRX:", exception));
  return host::Value(std::move(object));
}

class CompanionExceptionsTest : public CompanionTest {
 protected:
  void SetUp() override {
    CompanionTest::SetUp();
    platform::SetLogToStandardError(false);
    platform::TakeLoggedMessages();
  }
  void TearDown() override {
    platform::SetLogToStandardError(true);
    CompanionTest::TearDown();
  }
  std::string stringOf(const host::Value& object, const char* property) {
    host::CallResult r = host().get(object, property);
    EXPECT_TRUE(r.ok() && !r.raised()) << r.describe();
    return r.value().isNil() ? std::string() : r.value().asString();
  }
};

TEST_F(CompanionExceptionsTest, ClassMethodsAppearOnNSExceptionOnlyOnceLoaded) {
  EXPECT_FALSE(gAnsweredBeforeLoading);
  for (const char* sel : kClassMethods) {
    SCOPED_TRACE(sel);
    EXPECT_TRUE(NSException::classObject()->respondsToSelector(sel));
    // Class methods only: NSException objects do not answer them.
    EXPECT_FALSE(NSException::classObject()->instancesRespondToSelector(sel));
  }
}

TEST_F(CompanionExceptionsTest, RegistryIsOneDictionaryThatKeepsNothingAlive) {
  CFMutableDictionaryRef registry = Registry();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(Registry(), registry);
  EXPECT_EQ(CFGetTypeID(registry), CFDictionaryGetTypeID());
  EXPECT_EQ(CFDictionaryGetCount(registry), 0);

  NSRef<NSObject> key = NSRef<NSObject>::adopt(NSObject::alloc()->init());
  NSRef<NSObject> value = NSRef<NSObject>::adopt(NSObject::alloc()->init());
  CFDictionarySetValue(registry, key.get(), value.get());
  EXPECT_EQ(CFDictionaryGetValue(registry, key.get()), value.get());
  EXPECT_EQ(key->retainCount(), 1u);
  EXPECT_EQ(value->retainCount(), 1u);
  // Keys are compared by address, as raw pointers.
  NSRef<NSString> a = NSRef<NSString>::adopt(NSString::alloc()->initWithUTF8String("same"));
  NSRef<NSString> b = NSRef<NSString>::adopt(NSString::alloc()->initWithUTF8String("same"));
  CFDictionarySetValue(registry, a.get(), value.get());
  EXPECT_EQ(CFDictionaryGetValue(registry, b.get()), nullptr);
  CFDictionaryRemoveValue(registry, a.get());
  CFDictionaryRemoveValue(registry, key.get());
  EXPECT_EQ(CFDictionaryGetCount(registry), 0);
}

TEST_F(CompanionExceptionsTest, PreparingTwiceIsHarmless) {
  objc_msgSendClass<void>(NSException::classObject(), "PrepareNSExceptionQRX");
  objc_msgSendClass<void>(NSException::classObject(), "PrepareNSExceptionQRX");
  EXPECT_EQ(CFDictionaryGetCount(Registry()), 0);
}

TEST_F(CompanionExceptionsTest, NativeExceptionBecomesNSExceptionQRX) {
  NSRef<NSException> native = NSRef<NSException>::adopt(
      NSException::alloc()->initWithName(CFSTR("QRXTestException"), CFSTR("it broke"), nullptr));
  const NSUInteger retained = native->retainCount();
  {
    host::Value exception = Convert(native.get());
    ASSERT_FALSE(exception.isNil());
    EXPECT_EQ(host().className(exception), "NSExceptionQRX");
    EXPECT_EQ(stringOf(exception, "Message"), "it broke");
    EXPECT_EQ(stringOf(exception, "Name"), "QRXTestException");
    host::CallResult number = host().get(exception, "ErrorNumber");
    ASSERT_TRUE(number.ok()) << number.describe();
    EXPECT_EQ(number.value().asInt64(), 0);

    // A RuntimeException for the host, asked as a plugin asks.
    auto classRef =
        reinterpret_cast<host::REALclassRef (*)(const char*)>(host::Host::resolver()("pluginObjectType"));
    auto isA = reinterpret_cast<bool (*)(host::REALobject, host::REALclassRef)>(
        host::Host::resolver()("RuntimeObjectIsa"));
    ASSERT_TRUE(classRef && isA);
    EXPECT_TRUE(isA(exception.object(), classRef("RuntimeException")));
    EXPECT_TRUE(isA(exception.object(), classRef("NSExceptionQRX")));
    EXPECT_FALSE(isA(exception.object(), classRef("NilObjectException")));
    // The host object holds the native exception while it lives.
    EXPECT_GT(native->retainCount(), retained);
  }
  EXPECT_EQ(native->retainCount(), retained);
}

TEST_F(CompanionExceptionsTest, EmptyReasonAndNilException) {
  NSRef<NSException> native =
      NSRef<NSException>::adopt(NSException::alloc()->initWithName(CFSTR("Bare"), nullptr, nullptr));
  host::Value exception = Convert(native.get());
  ASSERT_FALSE(exception.isNil());
  EXPECT_EQ(stringOf(exception, "Message"), "");
  EXPECT_EQ(stringOf(exception, "Name"), "Bare");
  EXPECT_TRUE(Convert(nullptr).isNil());
}

// Without a way to make host objects the conversion gives null, as the
// plugins' guards expect, and nothing is left behind.
TEST_F(CompanionExceptionsTest, NoHostObjectsNoConversion) {
  LoadCompanion({.withheld = {"PluginNewInstance"}});
  NSRef<NSException> native = NSRef<NSException>::adopt(
      NSException::alloc()->initWithName(CFSTR("QRXTestException"), CFSTR("lost"), nullptr));
  EXPECT_TRUE(Convert(native.get()).isNil());
  EXPECT_EQ(native->retainCount(), 1u);
}

TEST_F(CompanionExceptionsTest, HostCodeCanMakeOneWithoutANativeException) {
  host::CallResult made = host().construct("NSExceptionQRX");
  ASSERT_TRUE(made.ok()) << made.describe();
  EXPECT_TRUE(host().isA(made.value(), "RuntimeException"));
  EXPECT_EQ(stringOf(made.value(), "Name"), "");
}

// A native failure inside one of the companion's own functions reaches the
// caller as a host exception, never as a C++ exception.
struct FailureCase {
  Failure failure;
  const char* exceptionClass;
  const char* message;
};
constexpr FailureCase kFailures[] = {
    {Failure::native, "NSExceptionQRX", "description failed: 42"},
    {Failure::standard, "RuntimeException", "not a native exception"},
    {Failure::memory, "OutOfMemoryException", "Out of memory."},
};

TEST_F(CompanionExceptionsTest, FailuresInsideTheCompanionBecomeHostExceptions) {
  NSRef<Troublemaker> troublemaker = NSRef<Troublemaker>::adopt(Troublemaker::alloc());
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.exceptionClass);
    gFailure = c.failure;
    host::Value wrapper = make("CFObjectQRX");
    companion_test::SetWord(wrapper, 0, reinterpret_cast<std::uintptr_t>(troublemaker->retain()));

    host::CallResult r = host().get(wrapper, "Description");
    ASSERT_TRUE(r.ok()) << r.describe();
    ASSERT_TRUE(r.raised());
    EXPECT_EQ(r.value().string(), nullptr);  // the neutral result: no string
    EXPECT_EQ(r.exception()->className, c.exceptionClass);
    EXPECT_EQ(r.exception()->message, c.message);
    if (c.failure == Failure::native) {
      EXPECT_EQ(stringOf(host::Value(r.exception()->object), "Name"), "QRXTestException");
      std::vector<std::string> log = platform::TakeLoggedMessages();
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0], "A QRXTestException: description failed: 42, Info: (null)");
    }
  }
  EXPECT_EQ(troublemaker->retainCount(), 1u);
}

}  // namespace
