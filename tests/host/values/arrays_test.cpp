// Arrays of every element type through the entry points plugins use:
// creation, the insert and get procedures, the upper bound, and the element
// storage that hosts up to 2015.011 let plugins read.
#include "HostPluginTest.h"

#include <cstring>

namespace {

using host::REALobject;
using host::Value;
using host_test::EntryPoint;

// Drives the array entry points straight from the test, with no plugin involved. Configure can be
// called again in the middle of a test, and the helpers look up their entry point on each call, so
// they follow the host's current state.
class ArraysTest : public host::testing::HostTest {
 protected:
  void SetUp() override { Configure({}); }
  void TearDown() override {
    // The base class finishes first, while the configured host is still in place; the reset then
    // gives the next test a default host.
    HostTest::TearDown();
    host().reset({});
  }
  void Configure(const host::Config& config) {
    // The reset must come before the base SetUp, so that what SetUp records belongs to the new
    // host state.
    ASSERT_TRUE(host().reset(config));
    HostTest::SetUp();
  }
  // The bound is the last index, not a length: -1 makes an empty array and 1 makes two elements.
  static REALobject Create(std::int32_t type, std::int32_t upperBound) {
    return EntryPoint<REALobject (*)(std::int32_t, std::int32_t)>("RuntimeArrayCreateSingleDimBoundedArray")(
        type, upperBound);
  }
  static std::int32_t UBound(REALobject a) {
    return EntryPoint<std::int32_t (*)(REALobject)>("RuntimeUBound")(a);
  }
  // T must match the element type of the array, because the untyped procedure is cast to a
  // signature built from T. Passing a double to an Int32 array would call it with the wrong
  // argument type.
  template <class T>
  static void Insert(REALobject a, std::int32_t index, T value) {
    auto proc = EntryPoint<void* (*)(REALobject)>("RuntimeArrayDirectGetInsertProc")(a);
    ASSERT_TRUE(proc);
    reinterpret_cast<void (*)(REALobject, std::int32_t, T)>(proc)(a, index, value);
  }
  template <class T>
  static T Get(REALobject a, std::int32_t index) {
    auto proc = EntryPoint<void* (*)(REALobject)>("RuntimeArrayDirectGetGetProc")(a);
    // Zeroed first, so a missing procedure or a refused index gives 0 or null instead of an
    // indeterminate value.
    T value{};
    if (proc) reinterpret_cast<void (*)(REALobject, std::int32_t, T*)>(proc)(a, index, &value);
    return value;
  }
  static void Unlock(REALobject a) { EntryPoint<void (*)(REALobject)>("REALUnlockObject")(a); }
  // Reads the pointer stored inside the array object at a fixed offset; it is null when the host
  // does not publish its storage. memcpy reads it without assuming an object of that type lives
  // there.
  static void* Storage(REALobject a) {
    void* p;
    std::memcpy(&p, reinterpret_cast<char*>(a) + host::kArrayStorageOffset, sizeof p);
    return p;
  }

  // Inserts three values as 0, 1, then 0 again, so the array holds c, a, b;
  // checks the elements, the bound, and the element storage when published.
  template <class T>
  void RoundTrip(std::int32_t createType, std::int32_t typeCode, T a, T b, T c, bool storage) {
    REALobject array = Create(createType, -1);
    ASSERT_TRUE(array);
    // The type code comes back as the array base plus the element code, which the caller gives
    // separately from the code used for creation.
    EXPECT_EQ(host().varType(Value::object(array)), host::kTypeArray + typeCode);
    EXPECT_EQ(UBound(array), -1);
    Insert(array, 0, a);
    Insert(array, 1, b);
    // Inserting at 0 shifts the others up: with 1, -2 and 3 the array goes from 1, -2 to 3, 1, -2.
    Insert(array, 0, c);
    EXPECT_EQ(UBound(array), 2);
    const T expected[] = {c, a, b};
    for (std::int32_t i = 0; i < 3; ++i)
      EXPECT_EQ(Get<T>(array, i), expected[i]) << "element " << i;
    if (storage) {
      ASSERT_TRUE(Storage(array));
      // A byte comparison, so the elements must lie next to each other, each with exactly the size
      // of T.
      EXPECT_EQ(std::memcmp(Storage(array), expected, sizeof expected), 0);
    } else {
      EXPECT_FALSE(Storage(array));
    }
    // Gives up the reference from Create, so each round leaves nothing behind.
    Unlock(array);
  }

  // The values show up narrowing: 1LL << 40 does not fit 32 bits and -1e300 does not fit a float.
  // The fractions are exact in binary, so comparing them with == is sound.
  void EveryScalarType(bool storage) {
    RoundTrip<std::int32_t>(host::kTypeArray + host::kTypeInt32, host::kTypeInt32, 1, -2, 3, storage);
    RoundTrip<std::int64_t>(host::kTypeArray + host::kTypeInt64, host::kTypeInt64, 1LL << 40, -2, 3, storage);
    RoundTrip<float>(host::kTypeArray + host::kTypeSingle, host::kTypeSingle, 0.5f, -1.5f, 2, storage);
    RoundTrip<double>(host::kTypeArray + host::kTypeDouble, host::kTypeDouble, 0.25, -1e300, 2, storage);
    RoundTrip<std::uint8_t>(host::kTypeArray + host::kTypeBoolean, host::kTypeBoolean, 1, 0, 1, storage);
    RoundTrip<std::uint32_t>(host::kTypeArray + host::kTypeColor, host::kTypeColor, 0xFF0000, 0xFF, 0,
                             storage);
  }
};

TEST_F(ArraysTest, HostsUpTo2015011PublishTheElementStorage) {
  EveryScalarType(true);  // the default host, 2013.04
  // The last version that publishes the storage; 2015.02 below is the first one tried that does
  // not.
  Configure({.version = 2015.011});
  EveryScalarType(true);
  Configure({.version = std::nullopt});  // no version: an old host
  EveryScalarType(true);
  Configure({.version = 2015.02});
  EveryScalarType(false);
  Configure({.version = 2019.0});
  EveryScalarType(false);
}

TEST_F(ArraysTest, StringTextDateAndObjectElementsAreHeldByTheArray) {
  Configure({.version = 2015.011});
  Value one("one"), two("two");
  Value date(host().date({2020, 1, 2, 3, 4, 5}));
  Value object(host().dictionary());
  host::TextRef text = host().text("text");
  {
    REALobject strings = Create(host::kArrayTypeString, -1);
    Insert(strings, 0, two.string());
    Insert(strings, 0, one.string());
    // The cast makes T a REALstring; a bare nullptr would deduce nullptr_t and call the procedure
    // with the wrong signature.
    Insert(strings, 2, static_cast<host::REALstring>(nullptr));
    // Get hands the caller a reference of its own, and adopt takes it over without adding another,
    // so it is released once.
    Value first(host::StringRef::adopt(Get<host::REALstring>(strings, 0)));
    EXPECT_EQ(first.asString(), "one");
    EXPECT_EQ(host().elements(Value::object(strings))[1].asString(), "two");
    EXPECT_EQ(Get<host::REALstring>(strings, 2), nullptr);
    host::REALstring stored[3];
    std::memcpy(stored, Storage(strings), sizeof stored);
    // The storage holds the very string handle that was inserted, not a copy. Handles read this
    // way carry no reference, so they are not adopted.
    EXPECT_EQ(stored[0], one.string());

    REALobject objects = Create(host::kArrayTypeObject, 1);  // two nil elements
    EXPECT_EQ(UBound(objects), 1);
    // Inserts between the two nil elements, so the second one moves to index 2.
    Insert(objects, 1, object.object());
    Value got(host::ObjectRef::adopt(Get<REALobject>(objects, 1)));
    EXPECT_EQ(got.object(), object.object());

    REALobject dates = Create(host::kTypeArray + host::kTypeDate, -1);
    Insert(dates, 0, date.object());
    Value gotDate(host::ObjectRef::adopt(Get<REALobject>(dates, 0)));
    EXPECT_EQ(host().dateFields(gotDate)->year, 2020);

    REALobject texts = Create(host::kTypeArray + host::kTypeText, -1);
    Insert(texts, 0, text.get());
    host::TextRef gotText = host::TextRef::adopt(Get<host::RuntimeText>(texts, 0));
    EXPECT_EQ(gotText.get(), text.get());

    // Frees the arrays only; the inserted values live on through the references held by the
    // variables above.
    for (REALobject a : {strings, objects, dates, texts})
      Unlock(a);
  }
}

TEST_F(ArraysTest, OutOfRangeIndexesRaiseAndChangeNothing) {
  REALobject array = Create(host::kTypeArray + host::kTypeInt32, -1);
  // run collects the exception raised inside the callback into its result, so the test can inspect
  // it.
  host::CallResult get = host().run([&] { return Value::int32(Get<std::int32_t>(array, 0)); });
  ASSERT_TRUE(get.raised());
  EXPECT_EQ(get.exception()->className, "OutOfBoundsException");
  // The procedure wrote nothing on failure, so the zero set in Get is what comes back.
  EXPECT_EQ(get.value().asInt64(), 0);
  host::CallResult insert = host().run([&] {
    // An empty array accepts an insert only at index 0, one past its bound of -1, so 1 is already
    // out of range.
    Insert<std::int32_t>(array, 1, 5);
    return Value();
  });
  ASSERT_TRUE(insert.raised());
  EXPECT_EQ(UBound(array), -1);
  Unlock(array);
}

TEST_F(ArraysTest, CreationRefusesWhatCannotBeAnArray) {
  // A code without the array base, then one with an unknown element type, then a bound below the
  // -1 of an empty array: each gives null.
  EXPECT_FALSE(Create(0, -1));
  EXPECT_FALSE(Create(host::kTypeArray + 99, -1));
  EXPECT_FALSE(Create(host::kArrayTypeString, -2));
  // A null array has the same bound as an empty one, so a loop from 0 up to the bound does
  // nothing.
  EXPECT_EQ(UBound(nullptr), -1);
  EXPECT_FALSE(EntryPoint<void* (*)(REALobject)>("RuntimeArrayDirectGetInsertProc")(nullptr));
}

}  // namespace
