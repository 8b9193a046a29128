/*
 * Prepares a host that knows the value classes the bitmap tests receive, and reaches through host
 * objects to the native data behind them. SetUp runs the base fixture first, then registers the
 * definitions in gValueClasses that the host lacks, then the family's classes. The instance data
 * of these objects starts at host::kInstanceDataOffset, where SlotOf reads a pointer and FloatsIn
 * reads floats, while BitmapOf goes through the object's handle.
 */
#include "ImageRepTest.h"

#include <Foundation/NSObject.h>

#include <cstring>

namespace qrxtest {
namespace {

// CFRelease must not be given null, hence the test; clearing the slot makes a second call do
// nothing.
void ReleaseNativeSlot(host::REALobject obj) {
  void*& slot = *reinterpret_cast<void**>(reinterpret_cast<char*>(obj) + host::kInstanceDataOffset);
  if (slot) CFRelease(slot);
  slot = nullptr;
}

// The family's CGImageQRX keeps its image in word 0 and a marker in word 2;
// the others hold a native object or a few floats.
host::abi::REALclassDefinition gValueClasses[] = {
    {13,
     "CGImageQRX",
     nullptr,
     4 * sizeof(void*),
     0,
     nullptr,
     &ReleaseNativeSlot,
     nullptr,
     0,
     nullptr,
     0,
     {},
     nullptr,
     0,
     4},
    {13,
     "NSColorSpaceQRX",
     nullptr,
     16,
     0,
     nullptr,
     &ReleaseNativeSlot,
     nullptr,
     0,
     nullptr,
     0,
     {},
     nullptr,
     0,
     4},
    {13, "NSRectQRX", nullptr, 16, 0, nullptr, nullptr, nullptr, 0, nullptr, 0, {}, nullptr, 0, 4},
};

// A nil object gives a value of zeros. The copy through memcpy avoids reading the object's bytes
// through a pointer of another type.
template <class T>
T FloatsIn(const host::Value& object) {
  T value{};
  if (object.object())
    std::memcpy(&value, reinterpret_cast<const char*>(object.object()) + host::kInstanceDataOffset,
                sizeof value);
  return value;
}

}  // namespace

// The bytes are copied, so the vector stays usable after the data object is gone.
std::vector<std::uint8_t> BytesOfNative(NSData* data) {
  if (!data) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(data->bytes());
  return std::vector<std::uint8_t>(bytes, bytes + data->length());
}

void ImageRepTest::SetUp() {
  PluginTest::SetUp();
  auto registerClass = reinterpret_cast<void (*)(host::abi::REALclassDefinition*)>(
      host::Host::resolver()("PluginRegisterClass"));
  // A fatal failure leaves SetUp here, before the null function pointer could be called.
  ASSERT_NE(registerClass, nullptr);
  // A class the host already knows is left as it is, so no name is registered twice.
  for (host::abi::REALclassDefinition& definition : gValueClasses)
    if (!host().findClass(definition.name)) registerClass(&definition);
  RegisterFamilyClasses();
}

host::CallResult ImageRepTest::SharedOf(std::string_view className, std::string_view member,
                                        const std::vector<host::Value>& args) {
  return host().callShared(className, member, args);
}

host::Value ImageRepTest::BitmapFromData(NSBitmapImageFileType type) {
  const host::CallResult made = host().construct(kBitmapClass, {Block(TestImage(type, false))});
  // A function that returns a value cannot use ASSERT, so a failure is recorded and the caller
  // still gets the value.
  EXPECT_TRUE(made.ok() && !made.raised()) << made.describe();
  return made.value();
}

// An object without a bitmap has handle 0 and gives null here, which the tests read as "no
// bitmap".
NSBitmapImageRep* ImageRepTest::BitmapOf(const host::Value& object) {
  return objc_cast<NSBitmapImageRep>(reinterpret_cast<NSObject*>(HandleOf(object)));
}

host::Value ImageRepTest::NewObject(std::string_view className) {
  host::ObjectRef object = host().newInstance(className);
  EXPECT_TRUE(object) << className;
  return host::Value(std::move(object));
}

void* ImageRepTest::SlotOf(const host::Value& object) {
  if (!object.object()) return nullptr;
  return *reinterpret_cast<void* const*>(reinterpret_cast<const char*>(object.object()) +
                                         host::kInstanceDataOffset);
}

NSSize ImageRepTest::SizeIn(const host::Value& object) {
  return FloatsIn<NSSize>(object);
}
NSRect ImageRepTest::RectIn(const host::Value& object) {
  return FloatsIn<NSRect>(object);
}

}  // namespace qrxtest
