// NSURL and CFURL from URL text: components, malformed references,
// resolution against a base, path edits and equality.
#include <CoreFoundation/CFURL.h>
#include <Foundation/NSAutoreleasePool.h>
#include <Foundation/NSURL.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The UTF-8 text of a string, or "(nil)".
std::string Text(const NSString* s) {
  return s ? s->utf8() : "(nil)";
}

class URLTest : public ::testing::Test {
 protected:
  AutoreleasePoolScope pool_;
};

TEST_F(URLTest, ComponentsAreDecodedWhereCocoaDecodesThem) {
  struct Row {
    const char* url;
    const char* scheme;
    const char* host;
    long port;
    const char* path;
    const char* last;
    const char* query;
    const char* fragment;
    bool isFile;
  };
  const Row rows[] = {
      {"http://example.com/a%20b/caf%C3%A9.png?x=1&y=%20#top", "http", "example.com", -1,
       "/a b/caf\u00e9.png", "caf\u00e9.png", "x=1&y=%20", "top", false},
      {"https://user:pw@[::1]:8080/", "https", "::1", 8080, "/", "/", "(nil)", "(nil)", false},
      {"file:///tmp/x%23y%3Fz%25.txt", "file", "(nil)", -1, "/tmp/x#y?z%.txt", "x#y?z%.txt", "(nil)", "(nil)",
       true},
      {"FILE://localhost/dir/sub/", "FILE", "localhost", -1, "/dir/sub", "sub", "(nil)", "(nil)", true},
      {"ftp://host", "ftp", "host", -1, "", "", "(nil)", "(nil)", false},
      {"mailto:someone@example.com", "mailto", "(nil)", -1, "(nil)", "", "(nil)", "(nil)", false},
      {"custom-scheme+x.y:/just/a/path?", "custom-scheme+x.y", "(nil)", -1, "/just/a/path", "path", "",
       "(nil)", false},
      {"relative/path%20here", "(nil)", "(nil)", -1, "relative/path here", "path here", "(nil)", "(nil)",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    NSURL* url = NSURL::URLWithString(NSSTR(row.url));
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(Text(url->absoluteString()), row.url);
    EXPECT_EQ(Text(url->scheme()), row.scheme);
    EXPECT_EQ(Text(url->host()), row.host);
    EXPECT_EQ(url->port(), row.port);
    EXPECT_EQ(Text(url->path()), row.path);
    EXPECT_EQ(Text(url->lastPathComponent()), row.last);
    EXPECT_EQ(Text(url->query()), row.query);
    EXPECT_EQ(Text(url->fragment()), row.fragment);
    EXPECT_EQ(url->isFileURL(), row.isFile);
  }
  NSURL* withUser = NSURL::URLWithString(NSSTR("https://us%40er:p%3Aw@host/"));
  EXPECT_EQ(Text(withUser->user()), "us@er");
  EXPECT_EQ(Text(withUser->password()), "p:w");
}

TEST_F(URLTest, MalformedReferencesGiveNil) {
  const char* const rows[] = {
      "",
      "http://exa mple.com/",
      "http://example.com/a b.png",
      " http://example.com/",
      "http://example.com/caf\u00e9.png",
      "http://example.com/%zz",
      "http://example.com/%4",
      "http://example.com/100%",
      "http://example.com:80a/",
      "http://example.com/#a#b",
      "http://[::1/",
      "http://exa[mple.com/",
      "http://example.com/a\"b",
      "http://example.com/<a>",
      "http://example.com/a\\b",
      "http://example.com/{x}|^`",
      "http://example.com/\t",
      "1a:b/c",  // a relative path whose first segment holds ':'
  };
  for (const char* text : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(NSURL::URLWithString(NSSTR(text)), nullptr);
    EXPECT_EQ(CFURLCreateWithString(nullptr, NSSTR(text), nullptr), nullptr);
  }
  EXPECT_EQ(NSURL::URLWithString(nullptr), nullptr);
  EXPECT_EQ(CFURLCreateWithString(nullptr, nullptr, nullptr), nullptr);
}

TEST_F(URLTest, CFURLCallsShareTheObjects) {
  CFURLRef url = CFURLCreateWithString(nullptr, NSSTR("http://example.com/dir/image%201.png"), nullptr);
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(CFGetTypeID(url), CFURLGetTypeID());
  EXPECT_EQ(CFURLGetTypeID(), CFTypeID(kQRXTypeIDURL));
  EXPECT_EQ(CFGetRetainCount(url), 1);
  EXPECT_EQ(Text(CFURLGetString(url)), "http://example.com/dir/image%201.png");
  EXPECT_EQ(CFURLGetBaseURL(url), nullptr);

  struct Copy {
    const char* what;
    CFStringRef string;
    const char* expected;
  };
  const Copy copies[] = {
      {"scheme", CFURLCopyScheme(url), "http"},
      {"host", CFURLCopyHostName(url), "example.com"},
      {"last component", CFURLCopyLastPathComponent(url), "image 1.png"},
      {"extension", CFURLCopyPathExtension(url), "png"},
      {"path", CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle), "/dir/image 1.png"},
  };
  for (const Copy& copy : copies) {
    SCOPED_TRACE(copy.what);
    ASSERT_NE(copy.string, nullptr);
    EXPECT_EQ(Text(copy.string), copy.expected);
    EXPECT_EQ(CFGetRetainCount(copy.string), 1);
    CFRelease(copy.string);
  }
  EXPECT_EQ(CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle), nullptr);
  uint8_t buffer[64];
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer));  // not a file URL
  CFRelease(url);
}

// The examples of RFC 3986 section 5.4 with the base "http://a/b/c/d;p?q".
TEST_F(URLTest, RelativeReferencesResolveAgainstTheirBase) {
  NSURL* base = NSURL::URLWithString(NSSTR("http://a/b/c/d;p?q"));
  ASSERT_NE(base, nullptr);
  struct Row {
    const char* relative;
    const char* absolute;
  };
  const Row rows[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {";x", "http://a/b/c/;x"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/../y", "http://a/b/c/y"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.relative);
    NSURL* url = NSURL::URLWithString(NSSTR(row.relative), base);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(Text(url->absoluteString()), row.absolute);
    EXPECT_EQ(Text(url->relativeString()), row.relative);
    EXPECT_EQ(Text(url->absoluteURL()->absoluteString()), row.absolute);
  }
  NSURL* relative = NSURL::URLWithString(NSSTR("g"), base);
  EXPECT_EQ(relative->baseURL(), base);
  EXPECT_EQ(Text(relative->description()), "g -- http://a/b/c/d;p?q");
}

TEST_F(URLTest, AppendingAndDeletingPathComponents) {
  struct Row {
    const char* url;
    const char* component;
    bool isDirectory;
    const char* appended;  // "(nil)" when there is no hierarchical path
    const char* deleted;
  };
  const Row rows[] = {
      {"file:///tmp/a%20b.png", "c d", false, "file:///tmp/a%20b.png/c%20d", "file:///tmp/"},
      {"file:///tmp/dir/", "x", true, "file:///tmp/dir/x/", "file:///tmp/"},
      {"file:///", "\u00e9#?%", false, "file:///%C3%A9%23%3F%25", "file:///../"},
      {"http://h", "a", false, "http://h/a", "(nil)"},
      {"http://h/p?q=1#f", "x", false, "http://h/p/x?q=1#f", "http://h/"},
      {"http://h/a/..", "b", false, "http://h/a/../b", "http://h/a/../../"},
      {"mailto:x@y", "a", false, "(nil)", "(nil)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    CFURLRef url = CFURLCreateWithString(nullptr, NSSTR(row.url), nullptr);
    ASSERT_NE(url, nullptr);
    CFURLRef appended =
        CFURLCreateCopyAppendingPathComponent(nullptr, url, NSSTR(row.component), row.isDirectory);
    EXPECT_EQ(Text(appended ? appended->absoluteString() : nullptr), row.appended);
    CFURLRef deleted = CFURLCreateCopyDeletingLastPathComponent(nullptr, url);
    EXPECT_EQ(Text(deleted ? deleted->absoluteString() : nullptr), row.deleted);
    if (appended) {
      EXPECT_EQ(CFURLHasDirectoryPath(appended), row.isDirectory);
      CFRelease(appended);
    }
    if (deleted) {
      EXPECT_TRUE(CFURLHasDirectoryPath(deleted));
      CFRelease(deleted);
    }
    CFRelease(url);
  }
  CFURLRef url = CFURLCreateWithString(nullptr, NSSTR("file:///tmp/"), nullptr);
  EXPECT_EQ(CFURLCreateCopyAppendingPathComponent(nullptr, url, nullptr, false), nullptr);
  CFRelease(url);
  EXPECT_EQ(CFURLCreateCopyDeletingLastPathComponent(nullptr, nullptr), nullptr);
}

TEST_F(URLTest, EqualityComparesTheStringAndTheBase) {
  NSURL* base = NSURL::URLWithString(NSSTR("http://a/b/"));
  NSURL* otherBase = NSURL::URLWithString(NSSTR("http://z/"));
  NSURL* a = NSURL::URLWithString(NSSTR("http://a/b/c"));
  NSURL* b = NSURL::URLWithString(NSSTR("http://a/b/c"));
  NSURL* relative = NSURL::URLWithString(NSSTR("c"), base);
  NSURL* relativeToo = NSURL::URLWithString(NSSTR("c"), NSURL::URLWithString(NSSTR("http://a/b/")));
  EXPECT_TRUE(a->isEqual(b));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_TRUE(relative->isEqual(relativeToo));
  EXPECT_EQ(relative->hash(), relativeToo->hash());
  EXPECT_FALSE(a->isEqual(relative));  // same target, but Cocoa compares how the URL was written
  EXPECT_FALSE(relative->isEqual(NSURL::URLWithString(NSSTR("c"), otherBase)));
  EXPECT_FALSE(a->isEqual(NSURL::URLWithString(NSSTR("http://a/b/C"))));
  EXPECT_FALSE(a->isEqual(NSSTR("http://a/b/c")));
  EXPECT_TRUE(CFEqual(a, b));
  NSRef<NSObject> copy = NSRef<NSObject>::adopt(a->copy());
  EXPECT_EQ(copy.get(), a);
}

}  // namespace
