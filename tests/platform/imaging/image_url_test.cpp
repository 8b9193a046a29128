// Images from URLs: http through a loopback server this test runs on
// 127.0.0.1, a redirect to a file URL refused, other schemes nil.
#include <Foundation/NSURL.h>

#include <map>

#include "LoopbackServer.h"
#include "imaging_fixtures.h"

namespace imaging::test {
namespace {

// The shared loopback server, with URLs as NSURL.
struct UrlServer : qrxtest::LoopbackServer {
  using qrxtest::LoopbackServer::LoopbackServer;
  // Hides the base class's url, so the call inside must name LoopbackServer explicitly or it would
  // find this function again.
  NSURL* url(const std::string& path) const {
    return NSURL::URLWithString(NSString::stringWithUTF8String(LoopbackServer::url(path).c_str()));
  }
};

// Builds a complete response. The body is copied from an iterator range because image data
// contains zero bytes, which would end a C string early.
std::string ok(const codecs::Bytes& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body.begin(), body.end());
}

class ImageUrlTest : public ImagingTest {};

TEST_F(ImageUrlTest, HttpUrlsLoadAndOtherWaysOutAreRefused) {
  const codecs::Bytes png = encode(halves(12, 6), codecs::Format::png);
  // Maps each path to the raw response sent for it. /missing is left out on purpose and requested
  // below.
  UrlServer server({
      {"/image.png", ok(png)},
      {"/moved", "HTTP/1.1 302 Found\r\nLocation: /image.png\r\nContent-Length: 0\r\n\r\n"},
      {"/to-file", "HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n\r\n"},
      {"/text", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello"},
  });
  NSImage* image = NSImage::alloc()->initWithContentsOfURL(server.url("/image.png"));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size().width, 12);
  image->release();
  // The redirect's Location is a bare path, so it has to be resolved against the server's address
  // before /image.png can load.
  NSImage* moved = NSImage::alloc()->initWithContentsOfURL(server.url("/moved"));
  ASSERT_NE(moved, nullptr);
  moved->release();
  EXPECT_EQ(NSImage::alloc()->initWithContentsOfURL(server.url("/to-file")), nullptr);
  EXPECT_EQ(NSImage::alloc()->initWithContentsOfURL(server.url("/missing")), nullptr);
  // The transfer itself succeeds here; null comes from the body not being an image.
  EXPECT_EQ(NSImage::alloc()->initWithContentsOfURL(server.url("/text")), nullptr);
  EXPECT_EQ(NSImageRep::imageRepsWithContentsOfURL(server.url("/image.png"))->count(), 1u);
}

TEST_F(ImageUrlTest, OtherSchemesGiveNil) {
  for (const char* url :
       {"ftp://127.0.0.1/image.png", "data:image/png;base64,AAAA", "mailto:someone@example.com"}) {
    SCOPED_TRACE(url);
    NSURL* u = NSURL::URLWithString(NSString::stringWithUTF8String(url));
    // Proves that the URL parsed, so the null image below is due to the scheme and not to a null
    // URL.
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(NSImage::alloc()->initWithContentsOfURL(u), nullptr);
  }
}

}  // namespace
}  // namespace imaging::test
