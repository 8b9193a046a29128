// The shared object as the host sees it: its one exported symbol, no code
// run at load, its dependencies, and the classes it registers on each host
// version.
#include "PluginTest.h"

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>

namespace qrxtest {
namespace {

// Runs the command through the shell and returns what it writes to standard output. A popen that
// fails gives an empty string, the same as a command that prints nothing, and neither the exit
// status nor standard error is passed on. A caller that expects empty output therefore has to show
// first that the command works.
std::string RunCommand(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
  std::string out;
  // A unique_ptr does not call its deleter on a null pointer, so this early return does not reach
  // pclose.
  if (!pipe) return out;
  char buffer[512];
  // One fgets call takes at most 511 characters and stops after a newline. A line of 1200
  // characters arrives as 511, 511 and 178, and the appends join it again.
  while (std::fgets(buffer, sizeof buffer, pipe.get()))
    out += buffer;
  return out;
}

// Comparing whole sets makes a missing entry point and an extra exported symbol fail alike. If nm
// prints nothing, the set is empty and the test fails as well.
TEST(PluginFileTest, ExportsOnlyREALPluginMain) {
  const std::string path = host::testing::ModulePath("NSImageQRX");
  // -D reads the dynamic symbol table and --defined-only drops the symbols the plugin merely
  // imports. The single quotes keep a path with spaces as one shell argument.
  std::istringstream symbols(RunCommand("nm -D --defined-only '" + path + "'"));
  std::set<std::string> names;
  // nm puts the name last, after the address and the type letter, so "0000000000001139 T
  // REALPluginMain" yields "REALPluginMain". On a line without a space, rfind gives npos, adding 1
  // wraps to 0, and the whole line is kept.
  for (std::string line; std::getline(symbols, line);)
    names.insert(line.substr(line.rfind(' ') + 1));
  EXPECT_EQ(names, std::set<std::string>{"REALPluginMain"});
}

// No code runs when the host loads a plugin of the family: its class tables
// are constant data. A C++ static initialiser shows as a _GLOBAL__sub_I_
// function in the symbol table.
TEST(PluginFileTest, NeitherPluginHasStaticInitialisers) {
  for (const char* module : {"NSImageQRX", "QRXCompanion"}) {
    // Both modules go through the same assertions, so the trace is what tells in a failure message
    // which one was being read.
    SCOPED_TRACE(module);
    // This is nm without -D, because the initialiser functions are local symbols and do not appear
    // in the dynamic table. The closing quote is part of the string, which lets the grep be
    // appended below.
    const std::string nm = "nm '" + host::testing::ModulePath(module) + "'";
    // The file keeps its symbol table, so that the search below means something.
    ASSERT_NE(RunCommand(nm).find("REALPluginMain"), std::string::npos);
    // grep prints nothing when no line matches, so an empty string is the passing result. It
    // counts as evidence because the assertion above has already found a known symbol in the same
    // listing.
    EXPECT_EQ(RunCommand(nm + " | grep _GLOBAL__sub_I_"), "");
  }
}

TEST(PluginFileTest, LinksThePlatformButNeitherTheHostNorTheNewerSystem) {
  // The NEEDED entries name the libraries that the dynamic loader must find before the plugin can
  // load. Finding libplatform.so among them also shows that the command gave output, without which
  // the two absence checks would pass on an empty string. Each check streams the list, so a
  // failure shows what was linked.
  const std::string needed =
      RunCommand("readelf -d '" + host::testing::ModulePath("NSImageQRX") + "' | grep NEEDED");
  EXPECT_NE(needed.find("libplatform.so"), std::string::npos) << needed;
  EXPECT_EQ(needed.find("host"), std::string::npos) << needed;
  EXPECT_EQ(needed.find("platform_newer"), std::string::npos) << needed;
}

// The members as registered, in their order. Members that other work adds
// (pictures, properties, derived images, drawing, named images) take their
// places between these.
struct PropertyRow {
  // Compared as exact text, so the mix of upper and lower case, as in "Name" beside "isValid", is
  // part of what is tested.
  const char* name;
  const char* type;
  // Checked through the setter pointer: true requires one to be registered, false requires it to
  // be null. The flags do not tell the two apart, since the test expects the same value for both.
  bool writable;
};
// Rows are matched to the registered properties by index, so a new property needs its row at the
// same position. Handle has to stay first, because the test asks properties[0] whether the host
// serves it.
const PropertyRow kProperties[] = {
    {"Handle", "Integer", true},
    {"cacheMode", "Integer", true},
    {"isTemplate", "Boolean", true},
    {"size", "NSSizeQRX", true},
    {"height", "Double", false},
    {"width", "Double", false},
    {"isFlipped", "Boolean", true},
    {"isValid", "Boolean", false},
    {"Name", "String", false},
    {"MinimumPixelWidth", "Integer", false},
    {"MinimumPixelHeight", "Integer", false},
    {"MaximumPixelWidth", "Integer", false},
    {"MaximumPixelHeight", "Integer", false},
    {"RepresentationsCount", "Integer", false},
    {"cacheDepthMatchesImageDepth", "Boolean", true},
    {"usesEPSOnResolutionMismatch", "Boolean", true},
    {"prefersColorMatch", "Boolean", true},
    {"accessibilityDescription", "String", true},
    {"EXIFData", "Dictionary", false},
    {"backgroundColor", "NSColorQRX", true},
    {"isCachedSeparately", "Boolean", true},
    {"isDataRetained", "Boolean", true},
    {"matchesOnMultipleResolution", "Boolean", true},
    {"scalesWhenResized", "Boolean", true},
};
// Each entry is the full declaration, compared character for character and by index, including
// spacing, case and default values. Overloads such as the forms of Constructor are separate
// entries. Neighbouring literals without a comma between them join into one entry, as in
// CopyPictureRect; a comma put there would split it and shift the entries after it. The text also
// decides which flags the test expects.
const char* const kMethods[] = {
    "cancelIncrementalLoad",
    "recache",
    "addRepresentation(img as NSImageRepQRX)",
    "removeRepresentation(img as NSImageRepQRX)",
    "CopyPictureWithAlphaRect(x as integer, y as integer, w as integer, h as integer) as picture",
    "CopyPictureWithAlpha as picture",
    "CopyPictureRect(x as integer, y as integer, w as integer, h as integer, CGColorSpace as Variant = nil, "
    "BackgroundColor as NSColorQRX = nil) as picture",
    "CopyPicture(CGColorSpace as Variant = nil, BackgroundColor as NSColorQRX = nil) as picture",
    "CopyMask as picture",
    "CopyPictureWithMask(CGColorSpace as Variant = nil) as picture",
    "imageByScalingToSize(width as double, height as double) as NSImageQRX",
    "imageByFadingToFraction(fraction as double) as NSImageQRX",
    "imageByScalingToSize(width as double, height as double, fraction as double) as NSImageQRX",
    "imageByScalingToSize(width as double, height as double, fraction as double, flip as boolean, "
    "proportionally as boolean) as NSImageQRX",
    "GIFRepresentationMT as Memoryblock",
    "BMPRepresentationMT as Memoryblock",
    "PNGRepresentationMT as Memoryblock",
    "JPEGRepresentationWithCompressionFactorMT(factor as double) as Memoryblock",
    "JPEGRepresentationMT as Memoryblock",
    "TIFFRepresentationMT as Memoryblock",
    "TIFFRepresentationUsingCompressionMT(comp as integer, factor as double) as Memoryblock",
    "GIFRepresentation as Memoryblock",
    "BMPRepresentation as Memoryblock",
    "PNGRepresentation as Memoryblock",
    "JPEGRepresentation as Memoryblock",
    "JPEGRepresentationWithCompressionFactor(factor as double) as Memoryblock",
    "Constructor(image as Picture, mask as picture = nil)",
    "Constructor(data as memoryblock)",
    "Constructor(width as double, height as double)",
    "Constructor",
    "Constructor(file as folderitem)",
    "RepresentationHeight(index as integer) as integer",
    "RepresentationWidth(index as integer) as integer",
    "representations as NSImageRepQRX()",
    "TIFFRepresentation as Memoryblock",
    "TIFFRepresentationUsingCompression(comp as integer, factor as double) as Memoryblock",
    "setName(value as String) as Boolean",
    "setSize(width as double, height as double)",
    "initWithContentsOfURL(file as folderitem) as boolean",
    "initWithContentsOfURL(url as string) as boolean",
    "initWithData(data as memoryblock) as boolean",
    "initWithDataIgnoringOrientation(data as memoryblock) as boolean",
    "initWithPicture(img as picture, mask as picture = nil) as boolean",
    "initWithSize(width as double, height as double) as boolean",
    "initWithPasteboard as boolean",
    "initWithIconRef(IconHandle as integer) as boolean",
    "DrawIntoCGContextAtPoint(cgcontext as integer, x as double, y as double, sx as double, sy as double, "
    "SourceW as double, SourceH as double, operation as integer, fraction as double) as boolean",
    "DrawIntoCGContextAtRect(cgcontext as integer, x as double, y as double, w as double, h as double, "
    "SourceX as double, SourceY as double, SourceW as double, SourceH as double, operation as integer, "
    "fraction as double) as boolean",
};
// Matched by index like the instance methods. The image name getters at the end take no arguments
// and return strings, and each has an entry of its own.
const char* const kSharedMethods[] = {
    "imageWithCGImage(CGImage as variant, width as double = 0, height as double = 0) as NSImageQRX",
    "imageWithData(data as string) as NSImageQRX",
    "imageWithData(data as memoryblock) as NSImageQRX",
    "imageWithContentsOfFile(file as folderitem) as NSImageQRX",
    "imageWithContentsOfPath(path as string) as NSImageQRX",
    "imageWithDataMT(data as string) as NSImageQRX",
    "imageWithDataMT(data as memoryblock) as NSImageQRX",
    "imageWithContentsOfFileMT(file as folderitem) as NSImageQRX",
    "imageWithContentsOfPathMT(path as string) as NSImageQRX",
    "imageWithContentsOfURL(URL as string) as NSImageQRX",
    "imageWithContentsOfURLMT(URL as string) as NSImageQRX",
    "imageWithHandle(Handle as Integer) as NSImageQRX",
    "imageUnfilteredFileTypes as string()",
    "imageUnfilteredPasteboardTypes as string()",
    "imageFileTypes as string()",
    "imagePasteboardTypes as string()",
    "imageTypes as string()",
    "imageUnfilteredTypes as string()",
    "imageNamed(name as string) as NSImageQRX",
    "canInitWithPasteboard as boolean",
    "NSImageNameQuickLookTemplate as string",
    "NSImageNameBluetoothTemplate as string",
    "NSImageNameIChatTheaterTemplate as string",
    "NSImageNameSlideshowTemplate as string",
    "NSImageNameActionTemplate as string",
    "NSImageNameSmartBadgeTemplate as string",
    "NSImageNameIconViewTemplate as string",
    "NSImageNameListViewTemplate as string",
    "NSImageNameColumnViewTemplate as string",
    "NSImageNameFlowViewTemplate as string",
    "NSImageNamePathTemplate as string",
    "NSImageNameInvalidDataFreestandingTemplate as string",
    "NSImageNameLockLockedTemplate as string",
    "NSImageNameLockUnlockedTemplate as string",
    "NSImageNameGoRightTemplate as string",
    "NSImageNameGoLeftTemplate as string",
    "NSImageNameRightFacingTriangleTemplate as string",
    "NSImageNameLeftFacingTriangleTemplate as string",
    "NSImageNameAddTemplate as string",
    "NSImageNameRemoveTemplate as string",
    "NSImageNameRevealFreestandingTemplate as string",
    "NSImageNameFollowLinkFreestandingTemplate as string",
    "NSImageNameEnterFullScreenTemplate as string",
    "NSImageNameExitFullScreenTemplate as string",
    "NSImageNameStopProgressTemplate as string",
    "NSImageNameStopProgressFreestandingTemplate as string",
    "NSImageNameRefreshTemplate as string",
    "NSImageNameRefreshFreestandingTemplate as string",
    "NSImageNameBonjour as string",
    "NSImageNameComputer as string",
    "NSImageNameFolderBurnable as string",
    "NSImageNameFolderSmart as string",
    "NSImageNameFolder as string",
    "NSImageNameNetwork as string",
    "NSImageNameDotMac as string",
    "NSImageNameMobileMe as string",
    "NSImageNameMultipleDocuments as string",
    "NSImageNameUserAccounts as string",
    "NSImageNamePreferencesGeneral as string",
    "NSImageNameAdvanced as string",
    "NSImageNameInfo as string",
    "NSImageNameFontPanel as string",
    "NSImageNameColorPanel as string",
    "NSImageNameUser as string",
    "NSImageNameUserGroup as string",
    "NSImageNameEveryone as string",
    "NSImageNameUserGuest as string",
    "NSImageNameMenuOnStateTemplate as string",
    "NSImageNameMenuMixedStateTemplate as string",
    "NSImageNameApplicationIcon as string",
    "NSImageNameTrashEmpty as string",
    "NSImageNameTrashFull as string",
    "NSImageNameHomeTemplate as string",
    "NSImageNameBookmarksTemplate as string",
    "NSImageNameCaution as string",
    "NSImageNameStatusAvailable as string",
    "NSImageNameStatusPartiallyAvailable as string",
    "NSImageNameStatusUnavailable as string",
    "NSImageNameStatusNone as string",
    "NSImageNameShareTemplate as string",
};
// The value is part of the compared text, written without spaces around the equals sign. Two
// entries on a line are still two elements, so the order runs left to right and then down.
const char* const kConstants[] = {
    "NSImageCacheDefault=0",          "NSImageCacheAlways=1",
    "NSImageCacheBySize=2",           "NSImageCacheNever=3",
    "NSImageLoadStatusCompleted=0",   "NSImageLoadStatusCancelled=1",
    "NSImageLoadStatusInvalidData=2", "NSImageLoadStatusUnexpectedEOF=3",
    "NSImageLoadStatusReadError=4",
};

struct VersionCase {
  // An empty optional stands for a host that reports no version, which is a different case from an
  // old version number.
  std::optional<double> host;
  // Expected twice: as the version the plugin announces at load and as the version field of the
  // registered class.
  std::int32_t layout;
  // googletest finds this friend through the argument's type and uses it to print the parameter.
  // std::to_string writes six decimals, so a case reads "2011.040000 -> 9".
  friend void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << (c.host ? std::to_string(*c.host) : std::string("no version")) << " -> " << c.layout;
  }
};

// WithParamInterface supplies GetParam to the PluginTest fixture, which TEST_P needs in order to
// run the body once for each version case.
class RegistrationTest : public PluginTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(RegistrationTest, AnnouncesTheLayoutAndRegistersTheTables) {
  const VersionCase c = GetParam();
  host::Config config;
  // Set before Load, since the configuration is what tells the host which version to report, or to
  // report none.
  config.version = c.host;
  const host::LoadResult load = Load(config);
  // An assertion that stops the test, because what follows reads the result of the load.
  ASSERT_TRUE(load.ok) << load.error;
  EXPECT_EQ(load.announcedVersion, std::optional<std::int32_t>(c.layout));
  // The base class of the representations before its four subclasses.
  const std::vector<std::string> order = {"NSImageQRX",       "NSImageRepQRX",     "NSPDFImageRepQRX",
                                          "NSEPSImageRepQRX", "NSPICTImageRepQRX", "NSBitmapImageRepQRX"};
  // Vector equality checks order as well as content, so a class registered twice, left out or
  // moved fails here.
  EXPECT_EQ(load.classes, order);
  EXPECT_TRUE(host().registrationErrors().empty());

  const host::ClassInfo* image = host().findClass("NSImageQRX");
  // Stops the test before the pointer is dereferenced in the lines below.
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->version, static_cast<host::word>(c.layout));
  EXPECT_EQ(image->superName, "");
  EXPECT_EQ(image->dataSize, 16u);
  EXPECT_EQ(image->classFlags, 4u);
  EXPECT_NE(image->constructor, nullptr);
  EXPECT_NE(image->destructor, nullptr);

  // The sizes must agree before the loop, which indexes both sequences with the same i. A mere
  // expectation would let the loop run past the end of a shorter list.
  ASSERT_EQ(image->properties.size(), std::size(kProperties));
  for (std::size_t i = 0; i < std::size(kProperties); ++i) {
    const host::PropertyInfo& p = image->properties[i];
    SCOPED_TRACE(kProperties[i].name);
    EXPECT_EQ(p.name, kProperties[i].name);
    EXPECT_EQ(p.type, kProperties[i].type);
    // Read-only and writable rows share this flags value, so the presence of a setter is the sole
    // difference checked between them.
    EXPECT_EQ(p.flags, 6u);
    EXPECT_EQ(p.param, 0u);
    EXPECT_EQ(p.setter != nullptr, kProperties[i].writable);
  }
  // Handle: the host serves the native pointer itself.
  EXPECT_TRUE(image->properties[0].servedByHost());
  EXPECT_TRUE(image->sharedProperties.empty());

  // Members that take or return pictures count only on hosts that know them.
  const bool picturesCount = c.host && *c.host >= 2010.029;
  ASSERT_EQ(image->methods.size(), std::size(kMethods));
  for (std::size_t i = 0; i < std::size(kMethods); ++i) {
    SCOPED_TRACE(kMethods[i]);
    // Leaving out the first letter matches both "Picture" and "picture". The search covers the
    // whole declaration, so "CopyMask as picture" counts by its return type although its name does
    // not mention one.
    const bool picture = std::string_view(kMethods[i]).find("icture") != std::string_view::npos;
    EXPECT_EQ(image->methods[i].declarationText, kMethods[i]);
    // The conditional binds more loosely than &&, so 0 is expected just for a picture method on a
    // host below the limit. "CopyMask as picture" has flags 0 on 2010.028 and 4 on 2010.029, while
    // "recache" has 4 on both. The method stays in the list at its index either way.
    EXPECT_EQ(image->methods[i].flags, picture && !picturesCount ? 0u : 4u);
    EXPECT_EQ(image->methods[i].setterFunction, nullptr);
  }
  ASSERT_EQ(image->sharedMethods.size(), std::size(kSharedMethods));
  for (std::size_t i = 0; i < std::size(kSharedMethods); ++i) {
    SCOPED_TRACE(kSharedMethods[i]);
    EXPECT_EQ(image->sharedMethods[i].declarationText, kSharedMethods[i]);
    // No version condition is needed here, since none of the shared declarations mentions a
    // picture.
    EXPECT_EQ(image->sharedMethods[i].flags, 4u);
  }
  ASSERT_EQ(image->constants.size(), std::size(kConstants));
  for (std::size_t i = 0; i < std::size(kConstants); ++i)
    EXPECT_EQ(image->constants[i].declaration, kConstants[i]);
}

// The cases sit on both sides of the picture limit, 2010.028 and 2010.029, where the layout stays
// 9 and the method flags change. From 2012.0 on, the layout rises by one with each case, from 10
// to 13. A host without a version expects layout 9 and uncounted picture methods.
INSTANTIATE_TEST_SUITE_P(Hosts, RegistrationTest,
                         ::testing::Values(VersionCase{std::nullopt, 9}, VersionCase{2009.0, 9},
                                           VersionCase{2010.028, 9}, VersionCase{2010.029, 9},
                                           VersionCase{2011.04, 9}, VersionCase{2012.0, 10},
                                           VersionCase{2013.0, 11}, VersionCase{2013.03, 12},
                                           VersionCase{2013.04, 13}),
                         [](const auto& info) {
                           // Has to come before the dereference below, which is undefined for an
                           // empty optional.
                           if (!info.param.host) return std::string("NoVersion");
                           // Test names may hold letters, digits and underscores but no dot, and
                           // they must differ from each other. 2013.03 becomes "2013.030000" and
                           // then "Host2013_030000", and six decimals keep 2010.028 and 2010.029
                           // apart.
                           std::string name = std::to_string(*info.param.host);
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return "Host" + name;
                         });

// Goes past the tables: on a host that is given layout 9, an image is really loaded and must have
// a native handle.
TEST_F(PluginTest, ClassesWorkOnAVersionNineHost) {
  host::Config config;
  config.version = 2011.04;
  ASSERT_TRUE(Load(config).ok);
  const host::Value image = LoadedImage();
  EXPECT_NE(HandleOf(image), 0);
}

TEST_F(PluginTest, HostWithoutRegistrationGetsNoClasses) {
  host::Config config;
  // Both registration functions are withheld together, so neither the classes nor the layout
  // version can reach the host.
  config.withheld = {"PluginRegisterClass", "RegisterPluginVersion"};
  const host::LoadResult load = Load(config);
  // The load itself must still succeed; the missing functions show as an empty class list and an
  // announced version without a value, not as an error.
  ASSERT_TRUE(load.ok) << load.error;
  EXPECT_TRUE(load.classes.empty());
  EXPECT_FALSE(load.announcedVersion.has_value());
  EXPECT_EQ(host().findClass("NSImageQRX"), nullptr);
}

}  // namespace
}  // namespace qrxtest
