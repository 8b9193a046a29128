// Images from URLs: http through a loopback server this test runs on
// 127.0.0.1, a redirect to a file URL refused, other schemes nil.
#include <Foundation/NSURL.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

#include "imaging_fixtures.h"

namespace imaging::test {
namespace {

// Serves canned responses to a bounded number of connections, stopping by
// itself when destroyed.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::map<std::string, std::string> routes) : routes_(std::move(routes)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 8);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  NSURL* url(const std::string& path) const {
    return NSURL::URLWithString(
        NSString::stringWithUTF8String(("http://127.0.0.1:" + std::to_string(port_) + path).c_str()));
  }

 private:
  void serve() {
    for (int served = 0; !stop_ && served < 50;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int client = accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      ++served;
      std::string request;
      char buffer[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, size_t(n));
      }
      const size_t start = request.find(' ') + 1;
      const std::string path = request.substr(start, request.find(' ', start) - start);
      auto it = routes_.find(path);
      const std::string response =
          it != routes_.end() ? it->second : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
      send(client, response.data(), response.size(), MSG_NOSIGNAL);
      close(client);
    }
  }
  std::map<std::string, std::string> routes_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string ok(const codecs::Bytes& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body.begin(), body.end());
}

class ImageUrlTest : public ImagingTest {};

TEST_F(ImageUrlTest, HttpUrlsLoadAndOtherWaysOutAreRefused) {
  const codecs::Bytes png = encode(halves(12, 6), codecs::Format::png);
  LoopbackServer server({
      {"/image.png", ok(png)},
      {"/moved", "HTTP/1.1 302 Found\r\nLocation: /image.png\r\nContent-Length: 0\r\n\r\n"},
      {"/to-file", "HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n\r\n"},
      {"/text", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello"},
  });
  NSImage* image = NSImage::alloc()->initWithContentsOfURL(server.url("/image.png"));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size().width, 12);
  image->release();
  NSImage* moved = NSImage::alloc()->initWithContentsOfURL(server.url("/moved"));
  ASSERT_NE(moved, nullptr);
  moved->release();
  EXPECT_EQ(NSImage::alloc()->initWithContentsOfURL(server.url("/to-file")), nullptr);
  EXPECT_EQ(NSImage::alloc()->initWithContentsOfURL(server.url("/missing")), nullptr);
  EXPECT_EQ(NSImage::alloc()->initWithContentsOfURL(server.url("/text")), nullptr);
  EXPECT_EQ(NSImageRep::imageRepsWithContentsOfURL(server.url("/image.png"))->count(), 1u);
}

TEST_F(ImageUrlTest, OtherSchemesGiveNil) {
  for (const char* url :
       {"ftp://127.0.0.1/image.png", "data:image/png;base64,AAAA", "mailto:someone@example.com"}) {
    SCOPED_TRACE(url);
    NSURL* u = NSURL::URLWithString(NSString::stringWithUTF8String(url));
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(NSImage::alloc()->initWithContentsOfURL(u), nullptr);
  }
}

}  // namespace
}  // namespace imaging::test
