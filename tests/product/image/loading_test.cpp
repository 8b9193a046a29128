// Loading images through the shared factories and the init methods, direct
// and threaded, and the registry that maps an image back to its wrapper.
#include "LoopbackServer.h"
#include "PluginTest.h"
#include "TempFolder.h"

#include <CoreGraphics/CGImage.h>
#include <Foundation/NSArray.h>

#include <cstdio>

namespace qrxtest {
namespace {

using LoadingTest = PluginTest;

// Each factory with a nil argument: the exact message, twins included.
TEST_F(LoadingTest, NilArgumentsRaiseNilObjectExceptionWithTheFactorysMessage) {
  // The twins don't word their messages alike: a string gives "String is empty" in the direct form
  // and "Data is empty" in the threaded one, and the folder item's message differs in its first
  // capital. So each row spells out its own text. A handle has no nil, so the last row passes 0 in
  // its place.
  const struct {
    const char* declaration;
    host::Value argument;
    const char* message;
  } cases[] = {
      {"imageWithData(data as string) as NSImageQRX", host::Value(), "String is empty"},
      {"imageWithDataMT(data as string) as NSImageQRX", host::Value(), "Data is empty"},
      {"imageWithData(data as memoryblock) as NSImageQRX", host::Value(), "Memoryblock is nil"},
      {"imageWithDataMT(data as memoryblock) as NSImageQRX", host::Value(), "Memoryblock is nil"},
      {"imageWithContentsOfFile(file as folderitem) as NSImageQRX", host::Value(), "folderitem is nil"},
      {"imageWithContentsOfFileMT(file as folderitem) as NSImageQRX", host::Value(), "Folderitem is nil"},
      {"imageWithContentsOfPath(path as string) as NSImageQRX", host::Value(), "Path is empty"},
      {"imageWithContentsOfPathMT(path as string) as NSImageQRX", host::Value(), "Path is empty"},
      {"imageWithContentsOfURL(URL as string) as NSImageQRX", host::Value(), "URL is empty"},
      {"imageWithContentsOfURLMT(URL as string) as NSImageQRX", host::Value(), "URL is empty"},
      {"imageWithCGImage(CGImage as variant, width as double = 0, height as double = 0) as NSImageQRX",
       host::Value(), "Image is nil"},
      {"imageWithHandle(Handle as Integer) as NSImageQRX", host::Value::integer(0), "Handle is zero"},
  };
  // The log is read once, after the loop, so a line written by one of these calls is caught there
  // but not tied to its row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declaration);
    ExpectRaised(Shared(c.declaration, {c.argument}), "NilObjectException", c.message);
  }
  // A nil argument reaches neither the registry nor the framework.
  EXPECT_TRUE(TakeLog().empty());
}

// The word "string" or "memoryblock" in these declarations also decides how the argument is built,
// see Argument. The first entry must stay a memory block form, because the empty block is passed
// to it by index.
const char* const kDataLoaders[] = {
    "imageWithData(data as memoryblock) as NSImageQRX",
    "imageWithDataMT(data as memoryblock) as NSImageQRX",
    "imageWithData(data as string) as NSImageQRX",
    "imageWithDataMT(data as string) as NSImageQRX",
};

class DataLoadingTest : public PluginTest {
 protected:
  // Packs the same bytes in the host type that the loader takes. The choice is a search for the
  // lower-case word "string" in the declaration, so a declaration that writes the type as "String"
  // would be given a block instead.
  host::Value Argument(const char* loader, const std::vector<std::uint8_t>& bytes) {
    return std::string_view(loader).find("string") != std::string_view::npos ? BytesString(bytes)
                                                                             : Block(bytes);
  }
};

// The twelve bytes are plain text. Bad content is not treated like a nil argument: the call
// succeeds and gives nil, where a nil argument raises NilObjectException.
TEST_F(DataLoadingTest, BytesThatAreNoImageGiveNilWithoutAnException) {
  const std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  for (const char* loader : kDataLoaders) {
    SCOPED_TRACE(loader);
    // ok and raised are checked apart, because a call can go through and still leave a host
    // exception behind.
    const host::CallResult result = Shared(loader, {Argument(loader, junk)});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_FALSE(result.raised()) << result.describe();
    EXPECT_TRUE(result.value().isNil());
  }
  // An empty memory block is no data at all.
  EXPECT_TRUE(Shared(kDataLoaders[0], {Block({})}).value().isNil());
}

// Five formats times four loaders make twenty loads. The numbers are the NSBitmapImageFileType
// values that TestImage takes, and the other tests pass them bare: 3 for a JPEG, 4 for a PNG.
TEST_F(DataLoadingTest, RealImagesOfEveryFormatLoadDirectAndThreaded) {
  const struct {
    const char* name;
    NSBitmapImageFileType type;
  } formats[] = {{"TIFF", 0}, {"BMP", 1}, {"GIF", 2}, {"JPEG", 3}, {"PNG", 4}};
  for (const auto& format : formats) {
    const std::vector<std::uint8_t> bytes = TestImage(format.type);
    // An encoder that gave no bytes would otherwise show up as a failure of all four loaders.
    ASSERT_FALSE(bytes.empty()) << format.name;
    for (const char* loader : kDataLoaders) {
      SCOPED_TRACE(testing::Message() << format.name << " " << loader);
      const host::CallResult result = Shared(loader, {Argument(loader, bytes)});
      ASSERT_TRUE(result.ok() && !result.raised()) << result.describe();
      // The class name is compared before the native image is taken out of the wrapper, so that
      // ImageOf is asked about the right kind of object.
      ASSERT_EQ(host().className(result.value()), "NSImageQRX");
      NSImage* image = ImageOf(result.value());
      ASSERT_NE(image, nullptr);
      // The sizes are compared with a tolerance of a hundredth, and the representations only by a
      // lower bound, so a format that yields more than one of them still passes.
      EXPECT_NEAR(image->size().width, kTestWidth, 0.01);
      EXPECT_NEAR(image->size().height, kTestHeight, 0.01);
      EXPECT_GE(image->representations()->count(), 1u);
    }
  }
}

// GoogleTest builds a new fixture object for each test, so each one has a TempFolder of its own
// and may use any file name without meeting another test's files.
class FileLoadingTest : public PluginTest {
 protected:
  // Returns the path that the loaders are then given. The name goes on unchanged, which the tests
  // with names that are not UTF-8 depend on.
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    return folder_.write(name, bytes);
  }
  const TempFolder folder_{"qrx_loading"};
};

TEST_F(FileLoadingTest, FilesPathsAndFileURLsLoadDirectAndThreaded) {
  // A precomposed é: the name reaches the file system as its bytes.
  const std::string path = Write("caf\xc3\xa9.png", TestImage(4));
  // The two UTF-8 bytes of the é, C3 and A9, are percent-escaped here, so the URL and the raw path
  // name the same file. The folder's own path is put in as it stands and must therefore need no
  // escaping.
  const std::string url = "file://" + folder_.path().string() + "/caf%C3%A9.png";
  // One file reached in three ways, as a folder item, a path and a URL, each through the direct
  // and the threaded factory.
  const struct {
    const char* declaration;
    host::Value argument;
  } cases[] = {
      {"imageWithContentsOfFile(file as folderitem) as NSImageQRX", host::Value(host().folderItem(path))},
      {"imageWithContentsOfFileMT(file as folderitem) as NSImageQRX", host::Value(host().folderItem(path))},
      {"imageWithContentsOfPath(path as string) as NSImageQRX", host::Value(path)},
      {"imageWithContentsOfPathMT(path as string) as NSImageQRX", host::Value(path)},
      {"imageWithContentsOfURL(URL as string) as NSImageQRX", host::Value(url)},
      {"imageWithContentsOfURLMT(URL as string) as NSImageQRX", host::Value(url)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declaration);
    const host::CallResult result = Shared(c.declaration, {c.argument});
    ASSERT_TRUE(result.ok() && !result.raised()) << result.describe();
    NSImage* image = ImageOf(result.value());
    ASSERT_NE(image, nullptr);
    EXPECT_NEAR(image->size().width, kTestWidth, 0.01);
  }
}

// The init methods and the constructor that read a file or a URL, each
// given a good one.
TEST_F(FileLoadingTest, InitMethodsAndTheConstructorReadFilesAndURLs) {
  const std::string path = Write("init.png", TestImage(4));
  const std::string url = "file://" + path;
  // Both methods are called initWithContentsOfURL and differ only in the parameter's type, so the
  // full declaration is needed to pick one.
  const struct {
    const char* declaration;
    host::Value argument;
  } cases[] = {
      {"initWithContentsOfURL(url as string) as boolean", host::Value(url)},
      {"initWithContentsOfURL(file as folderitem) as boolean", host::Value(host().folderItem(path))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declaration);
    // Made anew in each round, so the second method can't pass on what the first one read.
    const host::Value image = LoadedImage(3);  // replaced by what is read
    const host::CallResult result = Call(image, c.declaration, {c.argument});
    ASSERT_TRUE(result.ok() && !result.raised()) << result.describe();
    EXPECT_TRUE(result.value().asBool());
    ASSERT_NE(ImageOf(image), nullptr);
    EXPECT_NEAR(ImageOf(image)->size().width, kTestWidth, 0.01);
    // The width can't tell the two images apart, since the test images share one size. A JPEG has
    // no alpha channel, so alpha in the first representation proves that the PNG took the old
    // image's place.
    EXPECT_TRUE(objc_cast<NSBitmapImageRep>(ImageOf(image)->representations()->objectAtIndex(0))->hasAlpha());
  }
  // The constructor gets no declaration; the folder item alone as its argument leads to the form
  // that reads a file.
  const host::CallResult made = host().construct("NSImageQRX", {host::Value(host().folderItem(path))});
  ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
  ASSERT_NE(ImageOf(made.value()), nullptr);
  EXPECT_NEAR(ImageOf(made.value())->size().height, kTestHeight, 0.01);
}

// http URLs through the loopback server: the factories direct and
// threaded, and the init method.
TEST_F(FileLoadingTest, HttpURLsLoadDirectAndThreaded) {
  const std::vector<std::uint8_t> png = TestImage(4);
  // The body is built from iterators and not from a C string, because a PNG holds zero bytes that
  // would cut it short. Content-Length is the size of the same vector, so header and body agree.
  LoopbackServer server(
      {{"/image.png", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                          std::to_string(png.size()) + "\r\n\r\n" + std::string(png.begin(), png.end())}});
  const std::string url = server.url("/image.png");
  for (const char* factory : {"imageWithContentsOfURL(URL as string) as NSImageQRX",
                              "imageWithContentsOfURLMT(URL as string) as NSImageQRX"}) {
    SCOPED_TRACE(factory);
    const host::CallResult result = Shared(factory, {host::Value(url)});
    ASSERT_TRUE(result.ok() && !result.raised()) << result.describe();
    ASSERT_NE(ImageOf(result.value()), nullptr);
    EXPECT_NEAR(ImageOf(result.value())->size().width, kTestWidth, 0.01);
  }
  // The object starts with a JPEG, so the init method has to replace an image and not just fill an
  // empty object.
  const host::Value image = LoadedImage(3);
  const host::CallResult init =
      Call(image, "initWithContentsOfURL(url as string) as boolean", {host::Value(url)});
  ASSERT_TRUE(init.ok() && !init.raised()) << init.describe();
  EXPECT_TRUE(init.value().asBool());
  EXPECT_NEAR(ImageOf(image)->size().width, kTestWidth, 0.01);
  // Two factories and one init method, each with exactly one request: nothing is answered from a
  // cache and nothing is fetched twice. The count is read before the missing path is asked for, so
  // that request can't change it.
  EXPECT_EQ(server.requests(), 3);
  // A path the server does not have gives nil.
  const host::CallResult missing = Shared("imageWithContentsOfURL(URL as string) as NSImageQRX",
                                          {host::Value(server.url("/missing.png"))});
  ASSERT_TRUE(missing.ok() && !missing.raised()) << missing.describe();
  EXPECT_TRUE(missing.value().isNil());
}

// A JPEG whose EXIF says "turn right": initWithData turns it, the ignoring
// form keeps the stored pixels.
TEST_F(LoadingTest, InitWithDataIgnoringOrientationKeepsTheStoredPixels) {
  std::vector<std::uint8_t> jpeg = TestImage(3, /*transparentBottom=*/false);  // 8 x 6, red over blue
  // An APP1 segment right after SOI: "Exif\0\0" and a little-endian block
  // of one directory holding Orientation (SHORT) 6.
  const std::vector<std::uint8_t> exif = {
      'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,  // header, first directory at 8
      1,    0,                                                  // one entry
      0x12, 0x01, 3,   0,   1, 0, 0,   0,   6,  0, 0, 0,        // Orientation SHORT 1 = 6
      0,    0,    0,   0};                                      // no next directory
  // The length field of a JPEG segment counts its own two bytes but not the marker. The block
  // above has 32 bytes, so the field holds 34.
  const std::size_t length = exif.size() + 2;
  // Segment lengths are big-endian, high byte first, although the EXIF block inside is
  // little-endian. Here 34 becomes the bytes 0x00 and 0x22.
  std::vector<std::uint8_t> segment = {0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length)};
  segment.insert(segment.end(), exif.begin(), exif.end());
  // The first two bytes are the SOI marker, which must stay in front; the new segment goes between
  // it and what followed.
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());

  // The stored pixels are 8 x 6. Turned by the orientation they become 6 x 8, so the first row
  // expects the sides swapped and the second expects them as stored.
  const struct {
    const char* declaration;
    float width, height;
  } cases[] = {
      {"initWithData(data as memoryblock) as boolean", kTestHeight, kTestWidth},
      {"initWithDataIgnoringOrientation(data as memoryblock) as boolean", kTestWidth, kTestHeight},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declaration);
    // A fresh object for each method, so neither sees the image that the other one left.
    const host::Value image = LoadedImage(4);
    const host::CallResult result = Call(image, c.declaration, {Block(jpeg)});
    ASSERT_TRUE(result.ok() && !result.raised()) << result.describe();
    EXPECT_TRUE(result.value().asBool());
    ASSERT_NE(ImageOf(image), nullptr);
    EXPECT_EQ(ImageOf(image)->size().width, c.width);
    EXPECT_EQ(ImageOf(image)->size().height, c.height);
  }
}

// A name that is not UTF-8 (Latin-1 "cafe" with an acute e, a lone
// continuation byte) is bytes on Linux: the host's bytes reach the file
// system as they are.
TEST_F(FileLoadingTest, NamesThatAreNotUtf8OpenByTheirBytes) {
  // In both names the dot ends the hex escape, as it is no hex digit. A name beginning with a
  // letter from a to f after the escape would be read as part of it.
  for (const char* name : {"caf\xe9.png", "\x80\xff.png"}) {
    SCOPED_TRACE(name);
    const std::string path = Write(name, TestImage(4));
    for (const char* declaration : {"imageWithContentsOfPath(path as string) as NSImageQRX",
                                    "imageWithContentsOfPathMT(path as string) as NSImageQRX"}) {
      SCOPED_TRACE(declaration);
      // The string is labelled UTF-8 although its bytes are not valid UTF-8. A conversion or a
      // check based on that label would lose the name, and the file would not be found.
      const host::Value argument(host().string(path, host::kEncodingUTF8));
      const host::CallResult result = Shared(declaration, {argument});
      ASSERT_TRUE(result.ok() && !result.raised()) << result.describe();
      ASSERT_NE(ImageOf(result.value()), nullptr);
    }
  }
}

// A well-formed argument that leads to no file is no error to the host: it gives nil, and only an
// empty or nil argument raises.
TEST_F(FileLoadingTest, MissingFilesGiveNilWithoutAnException) {
  // Only the name is formed; nothing is written under it in this test's folder.
  const std::string missing = (folder_ / "missing.png").string();
  const struct {
    const char* declaration;
    host::Value argument;
  } cases[] = {
      {"imageWithContentsOfFile(file as folderitem) as NSImageQRX", host::Value(host().folderItem(missing))},
      {"imageWithContentsOfFileMT(file as folderitem) as NSImageQRX",
       host::Value(host().folderItem(missing))},
      {"imageWithContentsOfPath(path as string) as NSImageQRX", host::Value(missing)},
      {"imageWithContentsOfPathMT(path as string) as NSImageQRX", host::Value(missing)},
      {"imageWithContentsOfURL(URL as string) as NSImageQRX", host::Value("file://" + missing)},
      {"imageWithContentsOfURLMT(URL as string) as NSImageQRX", host::Value("not a url")},
  };
  // The last row is different in kind: "not a url" has no scheme and names no file at all, yet it
  // must end in the same quiet nil as a missing file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declaration);
    const host::CallResult result = Shared(c.declaration, {c.argument});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_FALSE(result.raised()) << result.describe();
    EXPECT_TRUE(result.value().isNil());
  }
}

TEST_F(FileLoadingTest, StringsAreReadOnOlderHostsAndHostsWithoutStringData) {
  // Written once before the loop, because both hosts read the same file.
  const std::string path = Write("plain.png", TestImage(4));
  host::Config older;
  older.version = 2011.04;  // the plugin reads the string records itself
  host::Config withoutStringData;
  // With these names withheld the host still has its default version, so the plugin must cope with
  // their absence itself and can't go by the version alone.
  withoutStringData.withheld = {"PluginGetStringData", "PluginDisposeStringData", "REALGetStringCFString"};
  for (const host::Config& config : {older, withoutStringData}) {
    SCOPED_TRACE(config.version ? *config.version : 0);
    // Load puts the plugin under the new configuration, and the calls that follow in this round
    // run against that host.
    ASSERT_TRUE(Load(config).ok);
    for (const char* loader : {"imageWithContentsOfPath(path as string) as NSImageQRX",
                               "imageWithContentsOfPathMT(path as string) as NSImageQRX"}) {
      SCOPED_TRACE(loader);
      const host::CallResult result = Shared(loader, {host::Value(path)});
      ASSERT_TRUE(result.ok() && !result.raised()) << result.describe();
      EXPECT_NE(ImageOf(result.value()), nullptr);
    }
    // Binary data on the same hosts. A BMP holds zero bytes in its header, so the string's length
    // has to be taken from the host and not from the first zero byte.
    const host::CallResult bytes =
        Shared("imageWithData(data as string) as NSImageQRX", {BytesString(TestImage(1))});
    ASSERT_TRUE(bytes.ok() && !bytes.raised()) << bytes.describe();
    EXPECT_NE(ImageOf(bytes.value()), nullptr);
  }
}

// A lookup that failed must not be remembered as final. If it were, the second call would give nil
// as well, although the host offers the entry point by then.
TEST_F(LoadingTest, EntryPointOfferedLateIsFoundOnTheNextCall) {
  host::Config config;
  config.late = {"PluginNewInstance"};
  ASSERT_TRUE(Load(config).ok);
  // The same block serves both calls, so the only thing that differs between them is whether the
  // entry point is found.
  const host::Value data = Block(TestImage(4));
  // The first lookup finds nothing: no wrapper can be made, quietly.
  const host::CallResult first = Shared("imageWithData(data as memoryblock) as NSImageQRX", {data});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_FALSE(first.raised());
  EXPECT_TRUE(first.value().isNil());
  // Same declaration and same data as before, with no reload in between: the new lookup has to
  // happen within the call itself.
  const host::CallResult second = Shared("imageWithData(data as memoryblock) as NSImageQRX", {data});
  ASSERT_TRUE(second.ok() && !second.raised()) << second.describe();
  EXPECT_NE(ImageOf(second.value()), nullptr);
}

// The handle is the address of the native image. With the companion's registry that address leads
// back to the wrapper that already exists, so the host sees one object per image. In both cases
// the result must hold the same native image, which the last line checks.
TEST_F(LoadingTest, HandleGivesBackTheRegisteredWrapper) {
  const host::Value image = LoadedImage();
  const std::intptr_t handle = HandleOf(image);
  ASSERT_NE(handle, 0);
  const host::CallResult again =
      Shared("imageWithHandle(Handle as Integer) as NSImageQRX", {host::Value::integer(handle)});
  ASSERT_TRUE(again.ok() && !again.raised()) << again.describe();
  if (CompanionPresent()) {
    EXPECT_EQ(again.value().object(), image.object());
  } else {
    EXPECT_NE(again.value().object(), image.object());  // no registry: a new wrapper each time
  }
  EXPECT_EQ(HandleOf(again.value()), handle);
}

TEST_F(LoadingTest, HandleOfANativeObjectThatIsNoImageGivesNil) {
  // A live object of another class, kept by this reference for the whole call. A handle that is
  // merely not zero is therefore not enough; the object's class has to be looked at before it is
  // wrapped.
  NSRef<NSObject> notAnImage = NSRef<NSObject>::adopt(NSObject::alloc()->init());
  const host::CallResult result =
      Shared("imageWithHandle(Handle as Integer) as NSImageQRX",
             {host::Value::integer(reinterpret_cast<std::intptr_t>(notAnImage.get()))});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(result.raised());
  EXPECT_TRUE(result.value().isNil());
}

TEST_F(LoadingTest, RegistryEntryLivesExactlyAsLongAsTheWrapperHoldsTheImage) {
  if (!CompanionPresent()) GTEST_SKIP() << "no registry without the companion";
  // Declared outside the block so that the native image outlives its wrapper. Without this
  // reference the address looked up afterwards could belong to a freed or a different object.
  NSRef<NSImage> native;
  {
    const host::Value image = LoadedImage();
    native = NSRef<NSImage>::retain(ImageOf(image));
    // The registry maps the native image's address to the host object that wraps it.
    EXPECT_EQ(CFDictionaryGetValue(Registry(), native.get()), image.object());
  }
  // The wrapper is gone: so is its entry, and wrapping the image anew makes a new object.
  EXPECT_EQ(CFDictionaryGetValue(Registry(), native.get()), nullptr);
  // The image is still alive but has no entry now, so the call has to make a wrapper and enter it
  // again. The lookup below must find exactly that new object.
  const host::CallResult again =
      Shared("imageWithHandle(Handle as Integer) as NSImageQRX",
             {host::Value::integer(reinterpret_cast<std::intptr_t>(native.get()))});
  ASSERT_FALSE(again.value().isNil());
  EXPECT_EQ(CFDictionaryGetValue(Registry(), native.get()), again.value().object());
  // The count of prepare calls is asked for only where the companion in use is not the real one.
  if (!RealCompanion()) {
    EXPECT_GE(PrepareCalls(), 1);
  }
}

// An init method that fails does not keep the earlier image: the object ends up with handle 0. One
// that succeeds swaps the image and moves the registry entry to the new address.
TEST_F(LoadingTest, InitMethodsReplaceTheImageOrLeaveTheObjectEmpty) {
  const host::Value image = LoadedImage();
  // Kept alive, so that the new image cannot take the old one's address.
  const NSRef<NSImage> old = NSRef<NSImage>::retain(ImageOf(image));
  const std::intptr_t first = HandleOf(image);
  // Eight bytes that begin like no image format, used for both forms that read data.
  const host::Value junk = Block({1, 2, 3, 4, 5, 6, 7, 8});

  const host::CallResult ok =
      Call(image, "initWithData(data as memoryblock) as boolean", {Block(TestImage(3))});
  ASSERT_TRUE(ok.ok() && !ok.raised()) << ok.describe();
  EXPECT_TRUE(ok.value().asBool());
  EXPECT_NE(HandleOf(image), 0);
  if (CompanionPresent()) {
    // The old image is still alive through the reference above, so a missing entry means that the
    // wrapper let go of it, not that the address was freed.
    EXPECT_EQ(CFDictionaryGetValue(Registry(), reinterpret_cast<void*>(first)), nullptr);
    EXPECT_EQ(CFDictionaryGetValue(Registry(), ImageOf(image)), image.object());
  }

  // Three kinds of failure: bytes that can't be read, nil, and a file that does not exist. Nil
  // does not raise here as it does in the factories; it only gives false.
  const struct {
    const char* declaration;
    host::Value argument;
  } failing[] = {
      {"initWithData(data as memoryblock) as boolean", junk},
      {"initWithDataIgnoringOrientation(data as memoryblock) as boolean", junk},
      {"initWithData(data as memoryblock) as boolean", host::Value()},
      {"initWithContentsOfURL(url as string) as boolean", host::Value()},
      {"initWithContentsOfURL(url as string) as boolean", host::Value("file:///no/such/file.png")},
      {"initWithContentsOfURL(file as folderitem) as boolean", host::Value()},
  };
  for (const auto& c : failing) {
    SCOPED_TRACE(c.declaration);
    // Each round gives the object an image again, since the round before left it empty. Without
    // this step a handle of 0 at the end would prove nothing about the call under test. It also
    // shows that an emptied object can be filled again.
    ASSERT_TRUE(Call(image, "initWithSize(width as double, height as double) as boolean", {4.0, 3.0})
                    .value()
                    .asBool());
    const host::CallResult result = Call(image, c.declaration, {c.argument});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_FALSE(result.raised()) << result.describe();
    EXPECT_FALSE(result.value().asBool());
    EXPECT_EQ(HandleOf(image), 0);
  }
}

// The host passes doubles, while the native size holds floats. 12.25 is exact in both, but 7.1 is
// not, so the height is compared with 7.1 rounded to a float; against the double it would be
// unequal.
TEST_F(LoadingTest, InitWithSizeNarrowsToSinglePrecision) {
  const host::CallResult made = host().construct("NSImageQRX", {});
  ASSERT_TRUE(made.ok() && !made.raised()) << made.describe();
  const host::Value image = made.value();
  ASSERT_TRUE(Call(image, "initWithSize(width as double, height as double) as boolean", {12.25, 7.1})
                  .value()
                  .asBool());
  EXPECT_EQ(ImageOf(image)->size().width, 12.25f);
  EXPECT_EQ(ImageOf(image)->size().height, static_cast<float>(7.1));
  // A size alone makes an image without any representation, so there are no pixels yet.
  EXPECT_EQ(ImageOf(image)->representations()->count(), 0u);
}

TEST_F(LoadingTest, ConstructorsAndTheirFailures) {
  // "Constructor" twice: the second raises and the first image stays.
  const host::CallResult empty = host().construct("NSImageQRX", {});
  ASSERT_TRUE(empty.ok() && !empty.raised()) << empty.describe();
  const std::intptr_t first = HandleOf(empty.value());
  // The constructor without arguments makes a native image, unlike the one given unreadable bytes
  // below, which leaves the handle at 0.
  ASSERT_NE(first, 0);
  // Kept alive, so that a new image cannot take the old one's address.
  const NSRef<NSImage> old = NSRef<NSImage>::retain(ImageOf(empty.value()));
  // Only the form without arguments is refused on an object in use; the size form further down
  // replaces the image.
  const host::CallResult twice = Call(empty.value(), "Constructor", {});
  ASSERT_TRUE(twice.raised()) << twice.describe();
  EXPECT_EQ(twice.exception()->className, "UnsupportedOperationException");
  EXPECT_EQ(twice.exception()->message, "Constructor called too often. Object is already initialized.");
  EXPECT_EQ(HandleOf(empty.value()), first);

  // Bytes that are no image: no exception, and no image.
  const host::CallResult junk = host().construct("NSImageQRX", {Block({9, 9, 9, 9})});
  ASSERT_TRUE(junk.ok() && !junk.raised()) << junk.describe();
  EXPECT_EQ(HandleOf(junk.value()), 0);

  // The size constructor on an object that holds an image replaces it.
  const host::CallResult sized =
      Call(empty.value(), "Constructor(width as double, height as double)", {20.0, 10.0});
  ASSERT_TRUE(sized.ok() && !sized.raised()) << sized.describe();
  EXPECT_NE(HandleOf(empty.value()), first);
  EXPECT_EQ(ImageOf(empty.value())->size().width, 20.0f);
  if (CompanionPresent()) {
    EXPECT_EQ(CFDictionaryGetValue(Registry(), reinterpret_cast<void*>(first)), nullptr);
  }

  const host::CallResult data = host().construct("NSImageQRX", {Block(TestImage(4))});
  ASSERT_TRUE(data.ok() && !data.raised()) << data.describe();
  EXPECT_NEAR(ImageOf(data.value())->size().height, kTestHeight, 0.01);
}

TEST_F(LoadingTest, ImageWithCGImageTakesItsSizeFromTheImageWhereNoneIsGiven) {
  // Registers the classes that the argument's wrapper needs; the next test leaves this out on
  // purpose to see the cast refused.
  RegisterFamilyClasses();
  // The data and the representation below come autoreleased, so this pool must stay open for as
  // long as the bitmap and its CGImage are in use.
  AutoreleasePoolScope pool;
  const std::vector<std::uint8_t> png = TestImage(4);
  NSBitmapImageRep* bitmap =
      NSBitmapImageRep::imageRepWithData(NSData::dataWithBytes(png.data(), png.size()));
  ASSERT_NE(bitmap, nullptr);
  const host::Value cgImage = CGImageObject(bitmap->CGImage());
  const char* declaration =
      "imageWithCGImage(CGImage as variant, width as double = 0, height as double = 0) as NSImageQRX";
  // Each side falls back on its own, and zero or less counts as not given. With an image of 8 x 6,
  // a request of 100 x 0 gives 100 x 6, and -5 x 30.5 gives 8 x 30.5.
  const struct {
    double width, height;
    float expectedWidth, expectedHeight;
  } cases[] = {{0, 0, kTestWidth, kTestHeight}, {100, 0, 100, kTestHeight}, {-5, 30.5, kTestWidth, 30.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const host::CallResult result = Shared(declaration, {cgImage, c.width, c.height});
    ASSERT_TRUE(result.ok() && !result.raised()) << result.describe();
    NSImage* image = ImageOf(result.value());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size().width, c.expectedWidth);
    EXPECT_EQ(image->size().height, c.expectedHeight);
  }
  // A wrong class and an empty wrapper fail differently: the block is refused as a cast, while a
  // CGImage wrapper that holds null gets the same "Image is nil" as a nil argument.
  ExpectRaised(Shared(declaration, {Block({1, 2, 3})}), "IllegalCastException",
               "CGImage must be a CGImageQRX!");
  ExpectRaised(Shared(declaration, {CGImageObject(nullptr)}), "NilObjectException", "Image is nil");
}

// The message is the same as where the class exists and the object is of another one, so a caller
// can't tell the two cases apart.
TEST_F(LoadingTest, ImageWithCGImageOnAHostWithoutTheClassIsAnIllegalCast) {
  // No CGImageQRX registered: a host object of any class is refused.
  ExpectRaised(
      Shared("imageWithCGImage(CGImage as variant, width as double = 0, height as double = 0) as NSImageQRX",
             {Block({1})}),
      "IllegalCastException", "CGImage must be a CGImageQRX!");
}

}  // namespace
}  // namespace qrxtest
