// The fixture of the product's tests: the plugin loaded fresh into the host,
// as a host loads it, and called only by its members' declarations.
//
// Two things about the process are chosen by the environment, so that CTest
// runs the same suites on each kind of system:
//   QRX_COMPANION=plugin  the family's companion plugin, loaded first
//   QRX_COMPANION=0     no companion component (NSException lacks its three
//                       class methods: no registry, no host exceptions for
//                       native ones)
//   QRX_NEWER_SYSTEM=0  a system without dispatch (the newer-system library
//                       is not loaded, so the plugin's weak references stay
//                       null and workers are POSIX threads)
#pragma once

#include <host/testing/HostTest.h>

#include <AppKit/NSBitmapImageRep.h>
#include <AppKit/NSImage.h>
#include <CoreFoundation/CFDictionary.h>
#include <Foundation/NSAutoreleasePool.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrxtest {

bool CompanionPresent();
// QRX_COMPANION=plugin: the family's companion plugin itself is loaded
// before this plugin, instead of the stand-in this program adds.
bool RealCompanion();
bool NewerSystem();
// The registry the companion stand-in hands out (null without it).
CFMutableDictionaryRef Registry();
// The calls of PrepareNSExceptionQRX so far.
int PrepareCalls();

// An 8 x 6 picture whose top half is opaque red and bottom half transparent
// (or opaque blue), encoded in a file type of NSBitmapImageRep (0 TIFF).
std::vector<std::uint8_t> TestImage(NSBitmapImageFileType type, bool transparentBottom = true);
inline constexpr int kTestWidth = 8;
inline constexpr int kTestHeight = 6;

// Data that a probe representation class reads, on whatever thread decodes
// it: "QRXPROBE" and a command ("raise" raises an NSException while reading;
// "wait" records the thread's name and waits until ReleaseProbe() is called
// on another thread; "draw-raise" reads fine but raises when drawn;
// "extent-raise" raises when asked for its pixel width).
std::vector<std::uint8_t> ProbeData(const std::string& command);
// The name of the thread that last read or drew a probe.
std::string ProbeThreadName();
// The autorelease pools open on that thread then.
std::size_t ProbePoolDepth();
void ReleaseProbe();
bool ProbeWasReleasedInTime();

class PluginTest : public host::testing::HostTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh load of the plugin under a configuration (SetUp loads it with
  // the default one).
  host::LoadResult Load(const host::Config& config = {});

  host::CallResult Shared(std::string_view member, const std::vector<host::Value>& args = {});
  // Expects the shared method to give a string array holding the list's
  // strings in its order.
  void ExpectSharedList(std::string_view member, NSArray* expected);
  host::CallResult Call(const host::Value& object, std::string_view member,
                        const std::vector<host::Value>& args = {});
  // The wrapper's native pointer, through its Handle property.
  std::intptr_t HandleOf(const host::Value& object);
  NSImage* ImageOf(const host::Value& object) { return reinterpret_cast<NSImage*>(HandleOf(object)); }
  // An NSImageQRX object of the test image.
  host::Value LoadedImage(NSBitmapImageFileType type = 4, bool transparentBottom = true);
  // An NSImageQRX object whose representation reads fine but raises an
  // NSException when drawn (a probe); the log of its loading is taken. Nil
  // when it cannot be made.
  host::Value ImageRaisingWhenDrawn();

  host::Value Block(const std::vector<std::uint8_t>& bytes);
  host::Value BytesString(const std::vector<std::uint8_t>& bytes);
  std::vector<std::uint8_t> BytesOf(const host::Value& value);

  // The log lines written since the last call.
  std::vector<std::string> TakeLog();

  // Registers the host classes "CGImageQRX", "NSColorQRX" and "NSSizeQRX"
  // as the family's other plugins do.
  void RegisterFamilyClasses();
  host::Value CGImageObject(CGImageRef image);

  host::LoadResult plugin_;

 private:
  std::optional<AutoreleasePoolScope> pool_;
};

// Expects that the call raised a host exception of the class with the message.
void ExpectRaised(const host::CallResult& result, const char* className, const char* message);

}  // namespace qrxtest
