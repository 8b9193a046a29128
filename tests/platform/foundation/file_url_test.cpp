// File URLs: paths with spaces, '#', '?', '%' and names outside ASCII,
// escaped exactly and decoded back to the same bytes.
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CFURL.h>
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSException.h>
#include <Foundation/NSURL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// Shows nil as "(nil)", so an unexpected nil fails with readable text and can't pass for an empty
// string.
std::string Text(const NSString* s) {
  return s ? s->utf8() : "(nil)";
}

// The result is copied into a string before the local buffer goes away. If getcwd fails, "/" is
// used.
std::string WorkingDirectory() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "/";
}

class FileURLTest : public ::testing::Test {
 protected:
  // Holds the autoreleased URLs and strings until the test ends; results of CF calls named Create
  // or Copy are owned and released by hand.
  AutoreleasePoolScope pool_;
};

TEST_F(FileURLTest, PathsRoundTripThroughFileURLs) {
  struct Row {
    const char* path;
    bool isDirectory;
    const char* url;
    const char* pathBack;  // the path the URL gives (no trailing slash)
  };
  // '%', '#' and '?' must be escaped, since they would otherwise start an escape, a fragment or a
  // query; ';', ':', '@' and '+' are legal in a path and stay. The two spellings of the accented
  // name keep their own bytes, so nothing is normalized. A folder's URL ends in one slash whether
  // or not the path had it, and the path back drops it except for the root.
  const Row rows[] = {
      {"/tmp/a b.png", false, "file:///tmp/a%20b.png", "/tmp/a b.png"},
      {"/tmp/caf\xC3\xA9.png", false, "file:///tmp/caf%C3%A9.png", "/tmp/caf\xC3\xA9.png"},     // precomposed
      {"/tmp/cafe\xCC\x81.png", false, "file:///tmp/cafe%CC%81.png", "/tmp/cafe\xCC\x81.png"},  // decomposed
      {"/tmp/x#y?z%.txt", false, "file:///tmp/x%23y%3Fz%25.txt", "/tmp/x#y?z%.txt"},
      {"/tmp/semi;colon:at@plus+.txt", false, "file:///tmp/semi;colon:at@plus+.txt",
       "/tmp/semi;colon:at@plus+.txt"},
      {"/tmp/quote\"back\\slash<>", false, "file:///tmp/quote%22back%5Cslash%3C%3E",
       "/tmp/quote\"back\\slash<>"},
      {"/tmp/dir", true, "file:///tmp/dir/", "/tmp/dir"},
      {"/tmp/dir/", true, "file:///tmp/dir/", "/tmp/dir"},
      {"/", true, "file:///", "/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    CFStringRef path = CFStringCreateWithCString(nullptr, row.path, kCFStringEncodingUTF8);
    ASSERT_NE(path, nullptr);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, row.isDirectory);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(Text(url->absoluteString()), row.url);
    EXPECT_TRUE(url->isFileURL());
    EXPECT_EQ(CFURLHasDirectoryPath(url), row.isDirectory);

    CFStringRef back = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    EXPECT_EQ(Text(back), row.pathBack);
    CFRelease(back);
    uint8_t bytes[256];
    // With true the path is resolved against the base URL if there is one; the call also writes
    // the terminator that the string comparison relies on.
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(url, true, bytes, sizeof bytes));
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes), row.pathBack);
    EXPECT_STREQ(url->fileSystemRepresentation(), row.pathBack);

    // The same URL from the other entry points.
    NSURL* cocoa = NSURL::fileURLWithPath(path, row.isDirectory);
    EXPECT_TRUE(cocoa->isEqual(url));
    CFURLRef fromBytes = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const uint8_t*>(row.path), CFIndex(std::strlen(row.path)), row.isDirectory);
    EXPECT_TRUE(CFEqual(fromBytes, url));
    // Parsing the expected text must give an equal URL, so escaping a path and reading an escaped
    // URL agree.
    NSURL* parsed = NSURL::URLWithString(NSSTR(row.url));
    EXPECT_TRUE(parsed->isEqual(url));
    CFRelease(fromBytes);
    CFRelease(url);
    CFRelease(path);
  }
}

TEST_F(FileURLTest, BytesThatAreNotUTF8SurviveExactly) {
  const uint8_t path[] = "/tmp/\xFF\xFE name";
  // The size leaves out the literal's terminator, which would otherwise become part of the path.
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, path, sizeof path - 1, false);
  ASSERT_NE(url, nullptr);
  // Each byte outside ASCII is escaped by itself, so the path needn't be valid text in any
  // encoding.
  EXPECT_EQ(Text(url->absoluteString()), "file:///tmp/%FF%FE%20name");
  uint8_t bytes[64];
  ASSERT_TRUE(CFURLGetFileSystemRepresentation(url, true, bytes, sizeof bytes));
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes), reinterpret_cast<const char*>(path));
  EXPECT_EQ(url->path(), nullptr);  // no text for those bytes
  CFRelease(url);
}

TEST_F(FileURLTest, RelativePathsAreRelativeToTheWorkingDirectory) {
  CFURLRef url =
      CFURLCreateWithFileSystemPath(nullptr, NSSTR("rel dir/a:b.txt"), kCFURLPOSIXPathStyle, false);
  ASSERT_NE(url, nullptr);
  ASSERT_NE(CFURLGetBaseURL(url), nullptr);
  EXPECT_STREQ(CFURLGetBaseURL(url)->fileSystemRepresentation(), WorkingDirectory().c_str());
  // Only the relative part is stored as the string. The ':' stays as it is because it comes after
  // the first slash.
  EXPECT_EQ(Text(CFURLGetString(url)), "rel%20dir/a:b.txt");
  uint8_t bytes[4096];
  // With false the base is left out, with true it is joined on in front.
  ASSERT_TRUE(CFURLGetFileSystemRepresentation(url, false, bytes, sizeof bytes));
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes), "rel dir/a:b.txt");
  ASSERT_TRUE(CFURLGetFileSystemRepresentation(url, true, bytes, sizeof bytes));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes)), WorkingDirectory() + "/rel dir/a:b.txt");
  CFURLRef absolute = CFURLCopyAbsoluteURL(url);
  // The absolute form has the base folded into its text, so it keeps none but reads the same.
  EXPECT_EQ(CFURLGetBaseURL(absolute), nullptr);
  EXPECT_TRUE(absolute->absoluteString()->isEqualToString(url->absoluteString()));
  CFRelease(absolute);
  CFRelease(url);

  // A first segment with ':' is escaped so it cannot read as a scheme.
  CFURLRef colon = CFURLCreateWithFileSystemPath(nullptr, NSSTR("a:b"), kCFURLPOSIXPathStyle, false);
  EXPECT_EQ(Text(CFURLGetString(colon)), "a%3Ab");
  // The URL's own text has no scheme; "file" comes from its base.
  EXPECT_EQ(colon->scheme()->utf8(), "file");
  CFRelease(colon);
}

TEST_F(FileURLTest, FileURLWithPathAsksTheFileSystemAboutFolders) {
  // No folder flag is passed here, so the slash depends on the disk: /tmp exists as a folder and
  // gets one, the missing file doesn't.
  EXPECT_EQ(Text(NSURL::fileURLWithPath(NSSTR("/tmp"))->absoluteString()), "file:///tmp/");
  EXPECT_EQ(Text(NSURL::fileURLWithPath(NSSTR("/tmp/surely-not-here.png"))->absoluteString()),
            "file:///tmp/surely-not-here.png");
  NSURL* folder = NSURL::fileURLWithPath(NSSTR("/tmp"));
  EXPECT_EQ(Text(folder->lastPathComponent()), "tmp");
  // Only the part after the last dot counts, and a dot that starts the name begins no extension.
  EXPECT_EQ(Text(NSURL::fileURLWithPath(NSSTR("/tmp/a.tar.gz"))->pathExtension()), "gz");
  EXPECT_EQ(Text(NSURL::fileURLWithPath(NSSTR("/tmp/.hidden"))->pathExtension()), "");
}

TEST_F(FileURLTest, BadPathsAreRefused) {
  // The Cocoa call raises on a bad path, while the CF calls below answer with null.
  EXPECT_THROW(NSURL::fileURLWithPath(nullptr), NSException*);
  EXPECT_THROW(NSURL::fileURLWithPath(NSSTR("")), NSException*);
  EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, nullptr, kCFURLPOSIXPathStyle, false), nullptr);
  EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, NSSTR(""), kCFURLPOSIXPathStyle, false), nullptr);
  EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, NSSTR("/tmp"), kCFURLWindowsPathStyle, false), nullptr);
  EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(nullptr, nullptr, 3, false), nullptr);

  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, NSSTR("/tmp/abc"), kCFURLPOSIXPathStyle, false);
  // "/tmp/abc" is 8 bytes long and needs a ninth for the terminator, so a size of 8 must fail and
  // 9 is just enough.
  uint8_t bytes[9];
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(url, true, bytes, 8));  // no room for the terminator
  EXPECT_TRUE(CFURLGetFileSystemRepresentation(url, true, bytes, 9));
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(nullptr, true, bytes, 9));
  CFRelease(url);
}

TEST_F(FileURLTest, LastComponentOfAFileURLWithANonASCIIName) {
  CFURLRef url = CFURLCreateWithString(nullptr, NSSTR("file:///tmp/folder/caf%C3%A9%20menu.png"), nullptr);
  CFStringRef last = CFURLCopyLastPathComponent(url);
  EXPECT_EQ(Text(last), "caf\xC3\xA9 menu.png");
  // Length counts UTF-16 units, so the accented letter is one: 13 in all, against 14 bytes in
  // UTF-8.
  EXPECT_EQ(CFStringGetLength(last), 13);
  CFRelease(last);
  CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(nullptr, url);
  // The parent keeps its trailing slash, which marks it as a folder and lets the next call append
  // to it.
  EXPECT_EQ(Text(parent->absoluteString()), "file:///tmp/folder/");
  CFURLRef again = CFURLCreateCopyAppendingPathComponent(nullptr, parent, NSSTR("caf\u00e9 menu.png"), false);
  // Appending the plain name escapes it again, and the result must equal the URL taken apart
  // above.
  EXPECT_TRUE(CFEqual(again, url));
  CFRelease(again);
  CFRelease(parent);
  CFRelease(url);
}

}  // namespace
