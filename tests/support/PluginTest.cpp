/*
 * Loads the NSImageQRX plugin into a reset host for each test and provides a probe image format
 * whose decoding and drawing can be observed, held up or made to fail. One-time process setup
 * comes first, because the environment decides which libraries and class methods exist when the
 * plugin loads. Probe data starts with a fixed prefix that the probe's class methods recognise;
 * they report back through globals shared between threads. Those globals outlive a test: building
 * new probe data resets the release flags, while the recorded thread and the prepare count carry
 * over.
 */
#include "PluginTest.h"

#include "halves.h"

#include <AppKit/NSImageRep.h>
#include <CoreFoundation/CFBase.h>
#include <CoreGraphics/CGImage.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSException.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSString.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// The probe representation: reads "QRXPROBE..." data on whatever thread
// decodes it, and draws (or raises) when drawn.
class ProbeImageRep : public NSImageRep {
  OBJC_CLASS(ProbeImageRep, NSImageRep)
  bool draw() override;
  NSInteger pixelsWide() const override;
  bool raiseOnDraw = false;
  bool raiseOnExtent = false;
};

// Guards the name and pool depth, which a worker may write while the test thread reads. The
// release flags are atomics instead, since the wait loop polls them without the lock.
std::mutex gProbeMutex;
std::string gProbeThreadName;
std::size_t gProbePoolDepth = 0;
std::atomic<bool> gProbeReleased{false};
// Turns false only when a wait reaches its deadline, so it also reads true when no probe has
// waited.
std::atomic<bool> gProbeReleasedInTime{true};

void RecordProbeThread() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  std::lock_guard lock(gProbeMutex);
  gProbeThreadName = name;
  gProbePoolDepth = NSAutoreleasePool::depthForCurrentThread();
}

// Null data, data under eight bytes and data without the prefix give an empty string, as does the
// bare prefix, and callers take empty to mean "not a probe". "QRXPROBEwait" gives "wait"; an
// unknown command still makes an ordinary probe.
std::string ProbeCommand(NSData* data) {
  constexpr std::string_view kMagic = "QRXPROBE";
  if (!data || data->length() < kMagic.size()) return {};
  const std::string text(static_cast<const char*>(data->bytes()), data->length());
  if (text.compare(0, kMagic.size(), kMagic) != 0) return {};
  return text.substr(kMagic.size());
}

bool ProbeImageRep::draw() {
  // Recorded before the raise, so a draw that fails still leaves its thread to be checked.
  RecordProbeThread();
  if (raiseOnDraw) NSException::raise(NSGenericException, "the probe refuses to be drawn");
  return true;
}

NSInteger ProbeImageRep::pixelsWide() const {
  if (raiseOnExtent) NSException::raise(NSGenericException, "the probe has no width");
  return NSImageRep::pixelsWide();
}

// Stands in as a class method, hence the two leading parameters for receiver and selector.
bool ProbeCanInit(void*, SEL, NSData* data) {
  return !ProbeCommand(data).empty();
}

NSArray* ProbeRepsWithData(void*, SEL, NSData* data) {
  const std::string command = ProbeCommand(data);
  if (command.empty()) return nullptr;
  RecordProbeThread();
  if (command == "raise") NSException::raise(NSGenericException, "the probe refuses to be read");
  if (command == "wait") {
    // Another host thread releases the probe; it can only run while the
    // calling host thread yields.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls in 1 ms sleeps. At the deadline the probe is still built and returned, so a missed
    // release shows up as a failed check and not as a hung test.
    while (!gProbeReleased.load() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!gProbeReleased.load()) gProbeReleasedInTime = false;
  }
  ProbeImageRep* rep = ProbeImageRep::alloc();
  rep->init();
  rep->setSize(NSMakeSize(4, 4));
  rep->setPixelsWide(4);
  rep->setPixelsHigh(4);
  rep->raiseOnDraw = command == "draw-raise";
  rep->raiseOnExtent = command == "extent-raise";
  // The array retains the representation, so the release below leaves the array as its sole owner.
  NSArray* reps = NSArray::arrayWithObject(rep);
  rep->release();
  return reps;
}

NSArray* ProbeTypes(void*, SEL) {
  return NSArray::arrayWithObject(CFSTR("org.qrx.probe"));
}

void SetUpProbe(Class cls) {
  cls->addClassMethod("canInitWithData:", reinterpret_cast<IMP>(&ProbeCanInit));
  cls->addClassMethod("imageRepsWithData:", reinterpret_cast<IMP>(&ProbeRepsWithData));
  cls->addClassMethod("imageUnfilteredTypes", reinterpret_cast<IMP>(&ProbeTypes));
  cls->addClassMethod("imageUnfilteredFileTypes", reinterpret_cast<IMP>(&ProbeTypes));
}

// The companion component's three class methods on NSException, as the
// family's companion adds them.
CFMutableDictionaryRef gRegistry = nullptr;
// Never reset, so a test should compare the count before and after its call.
int gPrepareCalls = 0;

CFMutableDictionaryRef GetInstances(void*, SEL) {
  return gRegistry;
}
void Prepare(void*, SEL) {
  ++gPrepareCalls;
}
host::REALobject NewException(void*, SEL, NSException* e) {
  // A null exception or a null reason ends up as an empty message.
  NSString* reason = e ? e->reason() : nullptr;
  return host::Host::get().exception("RuntimeException", reason ? reason->UTF8String() : "").release();
}

// Runs its body once per process, so later changes to the environment do not alter what was loaded
// or added here.
void PrepareProcess() {
  static std::once_flag once;
  std::call_once(once, [] {
    platform::SetLogToStandardError(false);
    NSImageRep::registerImageRepClass(ProbeImageRep::classObject());
    // Has to precede the plugin's load, because RTLD_GLOBAL makes these symbols available to
    // libraries loaded afterwards.
    if (qrxtest::NewerSystem()) {
      const std::string path = std::string(QRX_LIB_DIR) + "/libplatform_newer.so";
      if (!dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) std::abort();
    }
    if (qrxtest::CompanionPresent() && !qrxtest::RealCompanion()) {
      // Null callbacks make the dictionary compare keys by pointer and retain nothing, so an entry
      // must be removed before its object goes away.
      gRegistry = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
      Class cls = NSException::classObject();
      class_addClassMethod(cls, "GetInstancesDictionaryQRX", reinterpret_cast<IMP>(&GetInstances));
      class_addClassMethod(cls, "PrepareNSExceptionQRX", reinterpret_cast<IMP>(&Prepare));
      class_addClassMethod(cls, "NewNSExceptionQRX:", reinterpret_cast<IMP>(&NewException));
    }
  });
}

// Unset counts as yes, and so does any value other than exactly "0".
bool EnvironmentSays(const char* name) {
  const char* value = std::getenv(name);
  return !value || std::strcmp(value, "0") != 0;
}

// The family's small host classes, registered from here as their plugin
// would: CGImageQRX and NSColorQRX keep a retained native object where
// instance data begins, NSSizeQRX two floats there.
void ReleaseSlot(host::REALobject obj) {
  // A reference to the slot, so that clearing it below changes the object itself. The null test
  // matters because CFRelease does not accept null.
  void*& slot = *reinterpret_cast<void**>(reinterpret_cast<char*>(obj) + host::kInstanceDataOffset);
  if (slot) CFRelease(slot);
  slot = nullptr;
}
// A colour wrapper the plugin made is in the registry; it leaves it when it
// goes, as the family's colour class does.
void ReleaseRegisteredSlot(host::REALobject obj) {
  void* slot = *reinterpret_cast<void**>(reinterpret_cast<char*>(obj) + host::kInstanceDataOffset);
  // The entry goes only if it still names this wrapper; another wrapper registered for the same
  // native object keeps its place. This comes before the release, while the key is still a live
  // pointer.
  if (slot && gRegistry && CFDictionaryGetValue(gRegistry, slot) == obj)
    CFDictionaryRemoveValue(gRegistry, slot);
  ReleaseSlot(obj);
}
// The first two classes own a native reference and need a release function; NSSizeQRX holds plain
// numbers and has none.
host::abi::REALclassDefinition gFamilyClasses[] = {
    // Four words, as the family lays out its Core Graphics wrappers (marker in word 2).
    {13, "CGImageQRX", nullptr, 32, 0, nullptr, &ReleaseSlot, nullptr, 0, nullptr, 0, {}, nullptr, 0, 4},
    {13,
     "NSColorQRX",
     nullptr,
     16,
     0,
     nullptr,
     &ReleaseRegisteredSlot,
     nullptr,
     0,
     nullptr,
     0,
     {},
     nullptr,
     0,
     4},
    {13, "NSSizeQRX", nullptr, 16, 0, nullptr, nullptr, nullptr, 0, nullptr, 0, {}, nullptr, 0, 4},
};

}  // namespace

OBJC_CLASS_IMPL_SETUP(ProbeImageRep, &SetUpProbe)

namespace qrxtest {

bool CompanionPresent() {
  return EnvironmentSays("QRX_COMPANION");
}
bool NewerSystem() {
  return EnvironmentSays("QRX_NEWER_SYSTEM");
}
bool RealCompanion() {
  const char* value = std::getenv("QRX_COMPANION");
  return value && std::strcmp(value, "plugin") == 0;
}
CFMutableDictionaryRef Registry() {
  if (!RealCompanion()) return gRegistry;
  Class cls = NSException::classObject();
  if (!cls->respondsToSelector("GetInstancesDictionaryQRX")) return nullptr;
  return objc_msgSendClass<CFMutableDictionaryRef>(cls, "GetInstancesDictionaryQRX");
}
int PrepareCalls() {
  return gPrepareCalls;
}

// Returns an empty vector if the bitmap or its encoding cannot be made. The encoded bytes are
// copied out before the local pool drains.
std::vector<std::uint8_t> TestImage(NSBitmapImageFileType type, bool transparentBottom) {
  AutoreleasePoolScope pool;
  NSRef<NSBitmapImageRep> bitmap =
      NSRef<NSBitmapImageRep>::adopt(NSBitmapImageRep::alloc()->initWithBitmapDataPlanes(
          nullptr, kTestWidth, kTestHeight, 8, 4, true, false, NSDeviceRGBColorSpace,
          NSAlphaNonpremultipliedBitmapFormat, 0, 0));
  if (!bitmap) return {};
  halves::Plan plan;
  plan.width = kTestWidth;
  plan.height = kTestHeight;
  plan.top = halves::Fill::solid({255, 0, 0, 255});
  plan.bottom =
      halves::Fill::solid(transparentBottom ? halves::Colour{0, 0, 0, 0} : halves::Colour{0, 0, 255, 255});
  const std::vector<std::uint8_t> rgba = halves::Pixels8(plan);
  // Copied row by row because the bitmap's rows may be padded beyond the 8 * 4 = 32 bytes of
  // pixels. Source row 3, the first of the bottom half, starts at byte 96.
  for (int y = 0; y < kTestHeight; ++y)
    std::memcpy(bitmap->bitmapData() + y * bitmap->bytesPerRow(), rgba.data() + y * kTestWidth * 4,
                kTestWidth * 4);
  NSData* data = type == 0 ? bitmap->TIFFRepresentation() : bitmap->representationUsingType(type, nullptr);
  if (!data) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(data->bytes());
  return std::vector<std::uint8_t>(bytes, bytes + data->length());
}

// Also rearms the wait, so call it before ReleaseProbe: a release made earlier is forgotten.
std::vector<std::uint8_t> ProbeData(const std::string& command) {
  const std::string text = "QRXPROBE" + command;
  gProbeReleased = false;
  gProbeReleasedInTime = true;
  return std::vector<std::uint8_t>(text.begin(), text.end());
}
std::string ProbeThreadName() {
  std::lock_guard lock(gProbeMutex);
  return gProbeThreadName;
}
std::size_t ProbePoolDepth() {
  std::lock_guard lock(gProbeMutex);
  return gProbePoolDepth;
}
void ReleaseProbe() {
  gProbeReleased = true;
}
bool ProbeWasReleasedInTime() {
  return gProbeReleasedInTime;
}

// The pool opens before the host is set up and closes after it is torn down, so objects
// autoreleased in between have a pool. Messages from loading are dropped, leaving the test its own
// log.
void PluginTest::SetUp() {
  PrepareProcess();
  pool_.emplace();
  HostTest::SetUp();
  plugin_ = Load();
  ASSERT_TRUE(plugin_.ok) << plugin_.error;
  platform::TakeLoggedMessages();
}

void PluginTest::TearDown() {
  HostTest::TearDown();
  pool_.reset();
}

// Returns the NSImageQRX result only; a failed companion load is reported here as a test failure
// and loading goes on.
host::LoadResult PluginTest::Load(const host::Config& config) {
  std::string why;
  EXPECT_TRUE(host().reset(config, &why)) << why;
  // The companion's plugin comes first, as the family's plugins load.
  if (RealCompanion()) {
    const host::LoadResult companion =
        host().loadPlugin(host::testing::ModulePath("QRXCompanion"), {.freshCopy = true});
    EXPECT_TRUE(companion.ok) << companion.error;
  }
  return host().loadPlugin(host::testing::ModulePath("NSImageQRX"), {.freshCopy = true});
}

host::CallResult PluginTest::Shared(std::string_view member, const std::vector<host::Value>& args) {
  return host().callShared("NSImageQRX", member, args);
}

void PluginTest::ExpectSharedList(std::string_view member, NSArray* expected) {
  const host::CallResult result = Shared(member);
  ASSERT_TRUE(result.ok() && !result.raised()) << result.describe();
  const std::vector<host::Value> elements = host().elements(result.value());
  // Stops here on a length mismatch, since the loop indexes the expected array by the result's
  // length.
  ASSERT_EQ(elements.size(), expected->count());
  for (std::size_t i = 0; i < elements.size(); ++i)
    EXPECT_EQ(elements[i].asString(), static_cast<NSString*>(expected->objectAtIndex(i))->utf8());
}

host::CallResult PluginTest::Call(const host::Value& object, std::string_view member,
                                  const std::vector<host::Value>& args) {
  return host().call(object, member, args);
}

// Gives 0 after recording the failure, which ImageOf turns into a null pointer.
std::intptr_t PluginTest::HandleOf(const host::Value& object) {
  const host::CallResult handle = host().get(object, "Handle");
  EXPECT_TRUE(handle.ok()) << handle.describe();
  return handle.ok() ? static_cast<std::intptr_t>(handle.value().asInt64()) : 0;
}

host::Value PluginTest::LoadedImage(NSBitmapImageFileType type, bool transparentBottom) {
  const host::CallResult image =
      Shared("imageWithData(data as memoryblock) as NSImageQRX", {Block(TestImage(type, transparentBottom))});
  EXPECT_TRUE(image.ok() && !image.raised() && !image.value().isNil()) << image.describe();
  return image.value();
}

// Starts from an ordinary loaded image and initialises the same object again with probe data, so
// the raise waits until something draws it.
host::Value PluginTest::ImageRaisingWhenDrawn() {
  const host::Value image = LoadedImage();
  const host::CallResult init =
      Call(image, "initWithData(data as memoryblock) as boolean", {Block(ProbeData("draw-raise"))});
  TakeLog();
  const bool ok = init.ok() && !init.raised() && init.value().asBool();
  EXPECT_TRUE(ok) << init.describe();
  return ok ? image : host::Value();
}

host::Value PluginTest::Block(const std::vector<std::uint8_t>& bytes) {
  return host::Value(host().memoryBlock(std::span<const std::uint8_t>(bytes.data(), bytes.size())));
}

host::Value PluginTest::BytesString(const std::vector<std::uint8_t>& bytes) {
  return host::Value::bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                            host::kEncodingUnknown);
}

std::vector<std::uint8_t> PluginTest::BytesOf(const host::Value& value) {
  return host().bytes(value);
}

std::vector<std::string> PluginTest::TakeLog() {
  return platform::TakeLoggedMessages();
}

void PluginTest::RegisterFamilyClasses() {
  auto registerClass = reinterpret_cast<void (*)(host::abi::REALclassDefinition*)>(
      host::Host::resolver()("PluginRegisterClass"));
  ASSERT_NE(registerClass, nullptr);
  // Classes the host already knows are skipped, so calling this twice registers nothing twice.
  for (host::abi::REALclassDefinition& definition : gFamilyClasses)
    if (!host().findClass(definition.name)) registerClass(&definition);
}

// Needs the CGImageQRX class, normally from RegisterFamilyClasses. The retain balances the
// CFRelease in ReleaseSlot, so the caller keeps its own reference to the image.
host::Value PluginTest::CGImageObject(CGImageRef image) {
  host::ObjectRef object = host().newInstance("CGImageQRX");
  EXPECT_TRUE(object);
  if (!object) return {};
  *reinterpret_cast<void**>(reinterpret_cast<char*>(object.get()) + host::kInstanceDataOffset) =
      CGImageRetain(image);
  return host::Value(std::move(object));
}

// A raised exception still counts as a completed call: ok() and raised() must both hold, and the
// value must be nil.
void ExpectRaised(const host::CallResult& result, const char* className, const char* message) {
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_TRUE(result.raised()) << result.describe();
  EXPECT_EQ(result.exception()->className, className);
  EXPECT_EQ(result.exception()->message, message);
  EXPECT_EQ(result.exception()->errorNumber, 0);
  EXPECT_TRUE(result.value().isNil()) << result.describe();
}

}  // namespace qrxtest
