// The five representation classes as the host sees them: names, superclass,
// data, hooks, members with their types, flags and order, on hosts of every
// layout (the version-9 one included).
#include "ImageRepTest.h"

#include <host/Pictures.h>

#include <optional>
#include <string>

namespace qrxtest {
namespace {

// One expected property. The test takes writable to mean that a setter is registered, so a
// read-only property must have none at all.
struct Property {
  const char* name;
  const char* type;
  bool writable;
};
// One expected method, with its declaration as the host receives it, letter for letter. Two flag
// values are kept because a method can be registered differently on older hosts.
struct Method {
  const char* declaration;
  host::word flagsOnNewHost;  // on a host of 2010.029 or later
  host::word flagsOnOldHost;
  // True if the method can also stand on the left of an assignment and so has a setter function.
  // In these tables that holds for valueForProperty alone.
  bool assignable = false;
};
// Everything expected of one class. The vectors are compared index by index, so their order
// matters as much as their contents.
struct ClassRow {
  const char* name;
  const char* superName;  // "" for none
  // The base class asks for 16 bytes and the four subclasses for 0, since they keep no data beyond
  // what they inherit.
  host::word dataSize;
  // Whether a constructor and a destructor hook are registered. Only the base has them.
  bool hooks;
  std::vector<Property> properties;
  std::vector<Method> methods;
  std::vector<const char*> constants;
  std::vector<const char*> sharedMethods;
};

// For the common case of a method with flags 4 on old and new hosts alike and no setter.
Method Plain(const char* declaration) {
  return {declaration, 4, 4};
}

const std::vector<ClassRow>& Classes() {
  // Built on the first call and then shared by all the host cases, so a change here applies to
  // each of them. Spelling counts down to the case: canInitWithData takes a memoryblock, the other
  // data methods a Memoryblock.
  static const std::vector<ClassRow> rows = {
      {"NSImageRepQRX",
       "",
       16,
       true,
       {{"Handle", "Integer", true},
        {"bitsPerSample", "Integer", true},
        {"pixelsWide", "Integer", true},
        {"pixelsHigh", "Integer", true},
        {"colorSpaceName", "String", true},
        {"hasAlpha", "Boolean", true},
        {"isOpaque", "Boolean", true},
        {"height", "Double", false},
        {"width", "Double", false},
        {"size", "NSSizeQRX", true}},
       {Plain("setSize(width as double, height as double)"), {"Constructor", 0x84, 0x84}},
       {"NSImageRepMatchesDevice = 0"},
       {"canInitWithData(data as memoryblock) as Boolean"}},
      {"NSPDFImageRepQRX",
       "NSImageRepQRX",
       0,
       false,
       {{"pageCount", "Integer", false}, {"currentPage", "Integer", true}, {"bounds", "NSRectQRX", false}},
       {Plain("PDFRepresentation as Memoryblock"), Plain("Constructor(data as Memoryblock)")},
       {},
       {"imageRepWithData(data as Memoryblock) as NSPDFImageRepQRX"}},
      {"NSEPSImageRepQRX",
       "NSImageRepQRX",
       0,
       false,
       {},
       {Plain("pdfImage as NSPDFImageRepQRX"), Plain("boundingBox as NSRectQRX"),
        Plain("EPSRepresentation as Memoryblock"), Plain("prepareGState"),
        Plain("Constructor(data as Memoryblock)")},
       {},
       {"imageRepWithData(data as Memoryblock) as NSEPSImageRepQRX"}},
      {"NSPICTImageRepQRX",
       "NSImageRepQRX",
       0,
       false,
       {{"boundingBox", "NSRectQRX", false}},
       {Plain("PICTRepresentation as Memoryblock"), Plain("Constructor(data as Memoryblock)")},
       {},
       {"imageRepWithData(data as Memoryblock) as NSPICTImageRepQRX"}},
      {"NSBitmapImageRepQRX",
       "NSImageRepQRX",
       0,
       false,
       {{"bitsPerPixel", "Integer", false},
        {"bytesPerRow", "Integer", false},
        {"bytesPerPlane", "Integer", false},
        {"samplesPerPixel", "Integer", false},
        {"isPlanar", "Boolean", false},
        {"numberOfPlanes", "Integer", false},
        {"bitmapFormat", "Integer", false},
        {"colorSpace", "NSColorSpaceQRX", false},
        {"bitmapData", "Ptr", false},
        {"CGImage", "variant", false}},
       {{"Constructor(pic as Picture)", 4, 0},
        Plain("Constructor(pixelsWide as integer, pixelsHigh as integer, bitsPerSample as integer, "
              "samplesPerPixel "
              "as integer, hasAlpha as boolean, colorSpaceName as string, bytesPerRow as integer, "
              "bitsPerPixel as "
              "integer)"),
        Plain("Constructor(data as Memoryblock)"),
        Plain("canBeCompressedUsing(compression as integer) as Boolean"),
        Plain("bitmapImageRepByRetaggingWithColorSpace(newSpace as NSColorSpaceQRX) as NSBitmapImageRepQRX"),
        Plain("TIFFRepresentation as Memoryblock"),
        {"valueForProperty(key as string) as Variant", 4, 4, true},
        Plain("PNGRepresentation(properties as dictionary = nil) as Memoryblock"),
        Plain("GIFRepresentation(properties as dictionary = nil) as Memoryblock"),
        Plain("BMPRepresentation(properties as dictionary = nil) as Memoryblock"),
        Plain("JPEGRepresentation(properties as dictionary = nil) as Memoryblock"),
        Plain("TIFFRepresentation(properties as dictionary = nil) as Memoryblock")},
       {"NSTIFFCompressionNone = 1",
        "NSTIFFCompressionCCITTFAX3 = 3",
        "NSTIFFCompressionCCITTFAX4 = 4",
        "NSTIFFCompressionLZW = 5",
        "NSTIFFCompressionJPEG = 6",
        "NSTIFFCompressionNEXT = 32766",
        "NSTIFFCompressionPackBits = 32773",
        "NSTIFFCompressionOldJPEG = 32865",
        "NSTIFFFileType = 0",
        "NSBMPFileType = 1",
        "NSGIFFileType = 2",
        "NSJPEGFileType = 3",
        "NSPNGFileType = 4",
        "NSJPEG2000FileType = 5",
        "NSImageRepLoadStatusUnknownType = -1",
        "NSImageRepLoadStatusReadingHeader = -2",
        "NSImageRepLoadStatusWillNeedAllData = -3",
        "NSImageRepLoadStatusInvalidData = -4",
        "NSImageRepLoadStatusUnexpectedEOF = -5",
        "NSImageRepLoadStatusCompleted = -6",
        "NSAlphaFirstBitmapFormat = 1",
        "NSAlphaNonpremultipliedBitmapFormat = 2",
        "NSFloatingPointSamplesBitmapFormat = 4"},
       {"imageRepWithData(data as Memoryblock) as NSBitmapImageRepQRX",
        "imageRepWithCGImage(CGImage as variant) as NSBitmapImageRepQRX",
        "imageRepWithCGImageRef(CGImageHandle as Integer) as NSBitmapImageRepQRX",
        "NSImageCompressionMethod as string", "NSImageCompressionFactor as string",
        "NSImageDitherTransparency as string", "NSImageRGBColorTable as string",
        "NSImageInterlaced as string", "NSImageColorSyncProfileData as string", "NSImageFrameCount as string",
        "NSImageCurrentFrame as string", "NSImageCurrentFrameDuration as string",
        "NSImageLoopCount as string", "NSImageGamma as string", "NSImageProgressive as string",
        "NSImageEXIFData as string", "NSImageFallbackBackgroundColor as string"}},
  };
  return rows;
}

// A host to imitate and the layout number the classes must carry on it. An absent version stands
// for a host that reports none.
struct HostCase {
  std::optional<double> version;
  host::word layout;
};

// Joins the ordinary fixture with a parameter, so the helpers such as Load and host() remain
// usable in each case.
class ImageRepTablesTest : public ImageRepTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(ImageRepTablesTest, RegistersEveryTableAsDeclared) {
  const HostCase c = GetParam();
  host::Config config;
  config.version = c.version;
  // The configured host has to be loaded before any class is looked up, since the tables are
  // registered in the course of loading.
  const host::LoadResult load = Load(config);
  ASSERT_TRUE(load.ok) << load.error;
  // Checked apart from load.ok, so that a table the host complained about fails the test even if
  // loading succeeded.
  EXPECT_TRUE(host().registrationErrors().empty());
  // A host without a version counts as an old one. At 2010.028 the picture constructor must have
  // flags 0 and at 2010.029 flags 4, although both use layout 9: the flags and the layout change
  // at different versions.
  const bool newHost = c.version && *c.version >= 2010.029;

  for (const ClassRow& row : Classes()) {
    SCOPED_TRACE(row.name);
    const host::ClassInfo* cls = host().findClass(row.name);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->plugin, load.plugin);
    EXPECT_EQ(cls->version, c.layout);
    EXPECT_EQ(cls->superName, row.superName);
    EXPECT_EQ(cls->dataSize, row.dataSize);
    EXPECT_EQ(cls->classFlags, 4u);
    // Both hooks follow the same column, so a class with only one of the two would fail.
    EXPECT_EQ(cls->constructor != nullptr, row.hooks);
    EXPECT_EQ(cls->destructor != nullptr, row.hooks);
    EXPECT_TRUE(cls->sharedProperties.empty());

    // ASSERT, because the loop indexes both lists with the same i and would run past the end of
    // the shorter one.
    ASSERT_EQ(cls->properties.size(), row.properties.size());
    for (std::size_t i = 0; i < row.properties.size(); ++i) {
      const host::PropertyInfo& p = cls->properties[i];
      SCOPED_TRACE(row.properties[i].name);
      EXPECT_EQ(p.name, row.properties[i].name);
      EXPECT_EQ(p.type, row.properties[i].type);
      EXPECT_EQ(p.flags, 6u);
      EXPECT_EQ(p.param, 0u);
      EXPECT_NE(p.getter, nullptr);
      // The comparison works both ways: a missing setter fails, and so does a setter on a property
      // that should be read-only.
      EXPECT_EQ(p.setter != nullptr, row.properties[i].writable);
      // Handle is the one property the host serves itself, yet it has to come with a getter like
      // the others. The string_view makes this a comparison of text and not of pointers.
      EXPECT_EQ(p.servedByHost(), std::string_view(p.name) == "Handle");
    }
    ASSERT_EQ(cls->methods.size(), row.methods.size());
    for (std::size_t i = 0; i < row.methods.size(); ++i) {
      const host::MethodInfo& m = cls->methods[i];
      SCOPED_TRACE(row.methods[i].declaration);
      EXPECT_EQ(m.declarationText, row.methods[i].declaration);
      // Only two methods have flags other than 4: the base's Constructor hook with 0x84, and the
      // picture constructor with 0 on old hosts.
      EXPECT_EQ(m.flags, newHost ? row.methods[i].flagsOnNewHost : row.methods[i].flagsOnOldHost);
      EXPECT_EQ(m.setterFunction != nullptr, row.methods[i].assignable);
    }
    ASSERT_EQ(cls->constants.size(), row.constants.size());
    for (std::size_t i = 0; i < row.constants.size(); ++i)
      EXPECT_EQ(cls->constants[i].declaration, row.constants[i]);
    ASSERT_EQ(cls->sharedMethods.size(), row.sharedMethods.size());
    for (std::size_t i = 0; i < row.sharedMethods.size(); ++i) {
      EXPECT_EQ(cls->sharedMethods[i].declarationText, row.sharedMethods[i]);
      EXPECT_EQ(cls->sharedMethods[i].flags, 4u);
      // None of the shared methods can be assigned to, so their rows need no column for it and are
      // kept as plain declarations.
      EXPECT_EQ(cls->sharedMethods[i].setterFunction, nullptr);
    }
  }
}

// The cases lie on both sides of 2010.029, where the flags change, and cover the layouts 9, 10 and
// 13 as well as a host without a version.
INSTANTIATE_TEST_SUITE_P(Hosts, ImageRepTablesTest,
                         ::testing::Values(HostCase{std::nullopt, 9}, HostCase{2010.028, 9},
                                           HostCase{2010.029, 9}, HostCase{2012.0, 10},
                                           HostCase{2013.04, 13}),
                         [](const auto& info) {
                           // Handled first, because reading the value of an empty optional is
                           // undefined.
                           if (!info.param.version) return std::string("NoVersion");
                           std::string name = "Host" + std::to_string(*info.param.version);
                           // Test names may contain only letters, digits and underscores. 2010.028
                           // becomes 2010.028000 through to_string and ends as Host2010_028000.
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name;
                         });

// The tables test compares the name of the superclass as text. Here the host's own resolved link
// is followed, which also needs the base to be found under that name.
TEST_F(ImageRepTest, SubclassesAreSubclassesOfTheBase) {
  const host::ClassInfo* base = host().findClass("NSImageRepQRX");
  ASSERT_NE(base, nullptr);
  for (const char* name :
       {"NSPDFImageRepQRX", "NSEPSImageRepQRX", "NSPICTImageRepQRX", "NSBitmapImageRepQRX"}) {
    const host::ClassInfo* cls = host().findClass(name);
    ASSERT_NE(cls, nullptr) << name;
    EXPECT_TRUE(cls->isSubclassOf(base)) << name;
  }
}

// The picture member works on a version-9 host, where it arrives with
// flags 0 and its records in the shorter layout.
TEST_F(ImageRepTest, MembersWorkOnAVersionNineHost) {
  host::Config config;
  // Lies between 2010.029, which the cases above pin to layout 9, and 2012.0, which they pin to
  // layout 10.
  config.version = 2011.04;
  // Loaded before the first object is made, so that each call below runs on this host.
  ASSERT_TRUE(Load(config).ok);
  const host::Value bitmap = BitmapFromData();
  ASSERT_FALSE(bitmap.isNil());
  const host::CallResult wide = host().get(bitmap, "pixelsWide");
  ASSERT_TRUE(wide.ok() && !wide.raised()) << wide.describe();
  EXPECT_EQ(wide.value().asInt64(), kTestWidth);
  // Width and height differ, so the 4 checked below cannot be the height by mistake.
  host::ObjectRef picture = host::NewPicture(4, 2);
  ASSERT_TRUE(picture);
  const host::CallResult fromPicture = host().construct(kBitmapClass, {host::Value(picture)});
  ASSERT_TRUE(fromPicture.ok() && !fromPicture.raised()) << fromPicture.describe();
  NSBitmapImageRep* pictureBitmap = BitmapOf(fromPicture.value());
  ASSERT_NE(pictureBitmap, nullptr);
  EXPECT_EQ(pictureBitmap->pixelsWide(), 4);
  // A shared method without arguments is called as well, so that the test covers a property, a
  // constructor and a shared method on this host.
  const host::CallResult key = SharedOf(kBitmapClass, "NSImageGamma");
  ASSERT_TRUE(key.ok()) << key.describe();
  EXPECT_EQ(key.value().asString(), "NSImageGamma");
}

}  // namespace
}  // namespace qrxtest
