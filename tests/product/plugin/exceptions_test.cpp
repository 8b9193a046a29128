// Host exceptions and the guard.
#include "FrameTest.h"

#include <plugin/Guard.h>

#include <objc/runtime.h>

#include <Foundation/NSString.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

// Runs each raise inside a call made by the host, so the tests judge what the host's caller
// receives and not how the frame raised it.
class ExceptionsTest : public FrameTest {
 protected:
  // What reached the host's caller when `raise` ran as the body of a call.
  host::CallResult Raising(const std::function<void()>& raise) {
    // The empty value is only there to complete the call; the tests look at whether it raised.
    return host().run([&] {
      raise();
      return host::Value();
    });
  }
};

TEST_F(ExceptionsTest, RaiseSetsMessageAndErrorNumber) {
  const host::CallResult result = Raising([] { RaiseException("NilObjectException", "Image is nil"); });
  ASSERT_TRUE(result.raised());
  const host::RaisedException& e = *result.exception();
  EXPECT_EQ(e.className, "NilObjectException");
  EXPECT_EQ(e.message, "Image is nil");
  // No number was passed, so the host must see 0.
  EXPECT_EQ(e.errorNumber, 0);
}

// Raising must not fail silently when the host has no such class: the fallback changes the class,
// while the text has to survive.
TEST_F(ExceptionsTest, UnknownClassBecomesRuntimeExceptionWithTheSameMessage) {
  const host::CallResult result = Raising([] { RaiseException("NoSuchException", "what went wrong"); });
  ASSERT_TRUE(result.raised());
  EXPECT_EQ(result.exception()->className, "RuntimeException");
  EXPECT_EQ(result.exception()->message, "what went wrong");
}

// The count is exclusive, so a count of 2 reads "0 to 1" and the value 2 is already too big. An
// empty range keeps the same arithmetic and reads "0 to -1", and a null method name prints as "?".
TEST_F(ExceptionsTest, OutOfBoundsTexts) {
  const struct {
    std::int64_t value, count;
    const char* method;
    const char* text;
  } cases[] = {
      {5, 2, "RepresentationWidth",
       "Parameter index to method RepresentationWidth is too big. Range is 0 to 1, but value is 5."},
      {-1, 2, "RepresentationWidth",
       "Parameter index to method RepresentationWidth is too small. Range is 0 to 1, but value is -1."},
      {2, 2, "RepresentationHeight",
       "Parameter index to method RepresentationHeight is too big. Range is 0 to 1, but value is 2."},
      {0, 0, "RepresentationHeight",
       "Parameter index to method RepresentationHeight is too big. Range is 0 to -1, but value is 0."},
      {7, 1, nullptr, "Parameter index to method ? is too big. Range is 0 to 0, but value is 7."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const host::CallResult result = Raising([&] { RaiseOutOfBoundsException(c.value, c.count, c.method); });
    ASSERT_TRUE(result.raised());
    EXPECT_EQ(result.exception()->className, "OutOfBoundsException");
    EXPECT_EQ(result.exception()->message, c.text);
  }
}

TEST_F(ExceptionsTest, VeryLongMethodNameStillGivesTheWholeMessage) {
  // A name this long, together with the largest 64-bit value, would show any truncation of the
  // message.
  const std::string name(700, 'm');
  const host::CallResult result =
      Raising([&] { RaiseOutOfBoundsException(9223372036854775807LL, 3, name.c_str()); });
  ASSERT_TRUE(result.raised());
  EXPECT_EQ(result.exception()->message,
            "Parameter index to method " + name +
                " is too big. Range is 0 to 2, but value is 9223372036854775807.");
}

TEST_F(ExceptionsTest, NativeExceptionIsLoggedAndGivesTheNeutralResult) {
  // Starts at -1 so that the 0 expected below can only have been assigned from the guard's result.
  int result = -1;
  const host::CallResult call = Raising([&] {
    // The explicit int return type is needed because the body only raises; without it the lambda
    // would return void and there would be no result to assign.
    result = GuardedLight([]() -> int { NSException::raise(NSInvalidArgumentException, "bad %s", "input"); });
  });
  EXPECT_EQ(result, 0);
  // SetUp drained the log, so a single line here means the exception was logged exactly once.
  const auto lines = platform::TakeLoggedMessages();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "A NSInvalidArgumentException: bad input, Info: (null)");
  // Without the companion nothing is raised to the host.
  EXPECT_FALSE(call.raised()) << call.describe();
}

TEST_F(ExceptionsTest, OtherExceptionsPassThroughAfterThePoolIsReleased) {
  // Depths are compared with this starting value, as the thread may already have pools open.
  const std::size_t depth = NSAutoreleasePool::depthForCurrentThread();
  EXPECT_THROW(Guarded(kGuardPool,
                       [&]() -> int {
                         // Proves a pool really was opened; otherwise the final depth check would
                         // pass even if the guard had never made one.
                         EXPECT_EQ(NSAutoreleasePool::depthForCurrentThread(), depth + 1);
                         throw std::runtime_error("not native");
                       }),
               std::runtime_error);
  EXPECT_EQ(NSAutoreleasePool::depthForCurrentThread(), depth);
}

// A companion whose set-up raises: the native exception must be handled like
// any other, not escape into the host, and the body must not run.
void* RaisingSetUp(void*, SEL) {
  NSException::raise(NSInternalInconsistencyException, "the registry is %s", "gone");
}

TEST_F(ExceptionsTest, ACompanionThatRaisesWhileSettingUpIsHandled) {
  // The method added to NSException stays for the life of the process, so a child process keeps it
  // away from the other tests.
  host::testing::RunInChildProcess([&] {
    ASSERT_TRUE(class_addClassMethod(NSException::classObject(), "GetInstancesDictionaryQRX",
                                     reinterpret_cast<IMP>(&RaisingSetUp)));
    bool ran = false;
    // Three outcomes stay apart: -1 if Guarded never returned, 5 if the body ran, and 0 for the
    // neutral result.
    int result = -1;
    const host::CallResult call = Raising([&] {
      result = Guarded(kGuardInit | kGuardPool, [&] {
        ran = true;
        return 5;
      });
    });
    // The set-up's exception must be absorbed entirely: the host's call succeeds, and the log is
    // the only trace of it.
    EXPECT_TRUE(call.ok()) << call.describe();
    EXPECT_FALSE(ran);
    EXPECT_EQ(result, 0);
    const auto lines = platform::TakeLoggedMessages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "A NSInternalInconsistencyException: the registry is gone, Info: (null)");
  });
}

}  // namespace
