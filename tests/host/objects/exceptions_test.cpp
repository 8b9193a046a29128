// Host exceptions: an exception a plugin function raises reaches the caller
// once the function has returned, together with what it returned; C++ and
// native exceptions escaping a plugin become call errors, never crashes.
#include "HostPluginTest.h"

#include <gmock/gmock.h>

namespace {

using host::Value;
using host_test::EntryPoint;
using host_test::PluginTest;
using ::testing::HasSubstr;

// Checks how three kinds of trouble inside a call reach the caller. A host exception raised by a
// plugin function is recorded while the function runs on to its return, so the CallResult is ok,
// raised and holds a value together. A C++ or native exception that escapes makes the call itself
// fail with an error text. Raising something that is not an exception object raises nothing. Later
// calls must not see an earlier exception.
class ExceptionsTest : public PluginTest {};

TEST_F(ExceptionsTest, RaisedExceptionsReachTheCallerWithTheResult) {
  Value o = NewBase();
  struct Case {
    const char* className;
    const char* reported;  // the class that arrives
    std::intptr_t result;
  };
  const Case cases[] = {
      {"NilObjectException", "NilObjectException", 0},
      {"OutOfBoundsException", "OutOfBoundsException", 0},
      {"UnsupportedOperationException", "UnsupportedOperationException", -1},
      {"NoSuchException", "RuntimeException", 0},  // the plugin falls back to RuntimeException
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    // The arguments are the exception's class, message and error number, then the value to return
    // after raising, which shows that the function ran to its end.
    host::CallResult r = host().call(o, "fail", {c.className, "Data is empty", 7, Value::integer(c.result)});
    // Raising does not make the call fail: ok() says the call was carried out, raised() says how
    // it ended.
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_TRUE(r.raised());
    EXPECT_EQ(r.exception()->className, c.reported);
    EXPECT_EQ(r.exception()->message, "Data is empty");
    EXPECT_EQ(r.exception()->errorNumber, 7);
    EXPECT_EQ(r.value().asInt64(), c.result);
    EXPECT_EQ(r.describe(), std::string("raised ") + c.reported + ": Data is empty");
    // get() throws for a raised exception even though value() has a result, so code that needs
    // both has to use value().
    EXPECT_THROW(r.get(), host::Error);
  }
  // The next call starts clean.
  host::CallResult clean = host().call(o, "negate", {true});
  EXPECT_FALSE(clean.raised());
}

TEST_F(ExceptionsTest, TheFirstExceptionOfACallIsTheOneReported) {
  // run gives the lambda the treatment of a plugin call: exceptions raised through the entry point
  // inside it are collected into the returned CallResult.
  host::CallResult r = host().run([&] {
    Value first(host().exception("NilObjectException", "first"));
    Value second(host().exception("OutOfBoundsException", "second"));
    auto raise = EntryPoint<void (*)(host::REALobject)>("RuntimeRaiseException");
    // The entry point returns instead of unwinding, so the second raise and the return statement
    // still run. The second exception does not replace the first.
    raise(first.object());
    raise(second.object());
    return Value(1);
  });
  ASSERT_TRUE(r.raised());
  EXPECT_EQ(r.exception()->className, "NilObjectException");
  EXPECT_EQ(r.exception()->message, "first");
  EXPECT_EQ(r.value().asInt64(), 1);
}

TEST_F(ExceptionsTest, ExceptionsEscapingThePluginBecomeCallErrors) {
  Value o = NewBase();
  host::CallResult cpp = host().call(o, "throwCpp");
  EXPECT_FALSE(cpp.ok());
  EXPECT_EQ(cpp.error(), "the callee let a C++ exception (thrown by the test plugin) escape");
  host::CallResult native = host().call(o, "throwNative");
  EXPECT_FALSE(native.ok());
  EXPECT_THAT(native.error(), HasSubstr("the callee let a native exception (NSInvalidArgumentException: "));
  EXPECT_THAT(native.error(), HasSubstr("raised by the test plugin"));
  // An escaped exception leaves nothing behind that the next call would report.
  EXPECT_FALSE(host().call(o, "negate", {true}).raised());
}

TEST_F(ExceptionsTest, OnlyLiveExceptionObjectsCanBeRaised) {
  auto raise = EntryPoint<void (*)(host::REALobject)>("RuntimeRaiseException");
  // A live object of the wrong class, so the refusal is about its class and not about its
  // lifetime.
  Value notAnException(host().dictionary());
  host::CallResult r = host().run([&] {
    raise(nullptr);
    raise(notAnException.object());
    return Value();
  });
  EXPECT_FALSE(r.raised());
  auto faults = host().ledger().faultsSince(start());
  // Two bad raises but one fault: the null is passed over silently and only the Dictionary is
  // noted.
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0], "RuntimeRaiseException: a Dictionary object is not an exception");
  // Accepts the fault provoked above, so the fixture's ledger check does not count it.
  Rebaseline();
}

}  // namespace
