// URL fetching against a loopback HTTP server the test runs itself on
// 127.0.0.1: bodies, redirects (refused when they leave http), errors,
// size caps and timeouts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "codecs/net/UrlFetch.h"

namespace codecs {
namespace {

// Serves canned responses, one connection at a time, until it is destroyed.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::map<std::string, std::string> routes) : routes_(std::move(routes)) {
    // The constructor has the socket bound and listening before it returns, so a test can fetch at
    // once: a connection made before the thread reaches accept() waits in the backlog.
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so test runs side by side do not collide.
    // getsockname() below reads back the one it chose for url().
    addr.sin_port = 0;
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 8);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    // The order matters: the flag ends the loop in serve(), join() waits for it, and only then is
    // the descriptor closed, so the thread never polls a closed one.
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int requests() const { return requests_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms limit is what lets the loop see stop_ when no client comes. Waiting without a
      // limit would hang the join in the destructor.
      if (poll(&p, 1, 50) <= 0) continue;
      int client = accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      handle(client);
      close(client);
    }
  }

  void handle(int client) {
    std::string request;
    char buf[1024];
    // A request may arrive in pieces, so reading goes on until the blank line that ends the
    // headers.
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd p{client, POLLIN, 0};
      // A client that connects but stays silent for a second is dropped, as it would otherwise
      // hold up the only serving thread.
      if (poll(&p, 1, 1000) <= 0) return;
      ssize_t n = recv(client, buf, sizeof buf, 0);
      if (n <= 0) return;
      request.append(buf, size_t(n));
    }
    ++requests_;
    // The path lies between the first two spaces: for "GET /moved HTTP/1.1" start is 4 and the
    // next space is at 10, so six characters are taken.
    size_t start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    auto it = routes_.find(path);
    std::string response =
        it == routes_.end() ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n" : it->second;
    // The five characters "SLOW " are a mark for this server only and are cut off before the
    // response is sent.
    if (response.rfind("SLOW ", 0) == 0) {
      // Answers late: waits up to two seconds, less when the test ends first.
      for (int i = 0; i < 40 && !stop_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      response = response.substr(5);
    }
    // A client that gave up early, on a timeout or a size cap, may have closed its end.
    // MSG_NOSIGNAL turns that into an error return where SIGPIPE would end the whole test program.
    send(client, response.data(), response.size(), MSG_NOSIGNAL);
  }

  std::map<std::string, std::string> routes_;
  int fd_ = -1;
  int port_ = 0;
  // The serving thread and the test's thread both use these two, hence the atomics.
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// With withLength false, only the closing of the connection marks the end of the body, so the
// client cannot know the size beforehand.
std::string ok(const std::string& body, bool withLength = true) {
  return "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n" +
         (withLength ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : std::string()) +
         "Connection: close\r\n\r\n" + body;
}
std::string redirect(const std::string& to) {
  return "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n";
}

class FetchTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so each has its own server, port and request count.
  // "/loop" redirects to itself, and "/moved" gives a Location without a host, which the client
  // has to resolve against the URL it asked for.
  LoopbackServer server{{
      {"/image.png", ok("\x89PNG pretend image bytes")},
      {"/moved", redirect("/image.png")},
      {"/to-file", redirect("file:///etc/hostname")},
      {"/to-ftp", redirect("ftp://127.0.0.1/image.png")},
      {"/loop", redirect("/loop")},
      {"/big", ok(std::string(5000, 'x'))},
      {"/big-unannounced", ok(std::string(5000, 'x'), false)},
      {"/slow", "SLOW " + ok("late")},
      {"/teapot", "HTTP/1.1 418 I'm a teapot\r\nContent-Length: 5\r\n\r\nshort"},
  }};
};

TEST_F(FetchTest, BodiesArriveAndRedirectsWithinHttpAreFollowed) {
  FetchResult direct = fetchUrl(server.url("/image.png"));
  ASSERT_EQ(direct.status, FetchStatus::ok) << direct.error;
  EXPECT_EQ(direct.httpStatus, 200);
  EXPECT_EQ(std::string(direct.body.begin(), direct.body.end()), "\x89PNG pretend image bytes");

  FetchResult moved = fetchUrl(server.url("/moved"));
  ASSERT_EQ(moved.status, FetchStatus::ok) << moved.error;
  EXPECT_EQ(moved.body, direct.body);
  EXPECT_EQ(moved.effectiveUrl, server.url("/image.png"));
}

TEST_F(FetchTest, RedirectsOutOfHttpAreRefused) {
  for (const char* path : {"/to-file", "/to-ftp"}) {
    SCOPED_TRACE(path);
    FetchResult r = fetchUrl(server.url(path));
    EXPECT_EQ(r.status, FetchStatus::refusedScheme) << r.error;
    EXPECT_TRUE(r.body.empty());
  }
}

TEST_F(FetchTest, OnlyHttpAndHttpsAreFetchedAtAll) {
  struct Case {
    const char* url;
    FetchStatus expected;
  } cases[] = {
      {"file:///etc/hostname", FetchStatus::refusedScheme},
      {"ftp://127.0.0.1/x", FetchStatus::refusedScheme},
      {"gopher://127.0.0.1/", FetchStatus::refusedScheme},
      {"/etc/hostname", FetchStatus::refusedScheme},
      {"", FetchStatus::invalidUrl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(fetchUrl(c.url).status, c.expected);
  }
  // Schemes compare without regard to case, and a single slash after the colon is not enough.
  EXPECT_TRUE(isHttpUrl("HTTPS://example.invalid/"));
  EXPECT_FALSE(isHttpUrl("http:/not-quite"));
  EXPECT_EQ(server.requests(), 0);
}

TEST_F(FetchTest, ServerErrorsAndLoopsAreReported) {
  FetchResult missing = fetchUrl(server.url("/nothing-here"));
  EXPECT_EQ(missing.status, FetchStatus::httpError);
  EXPECT_EQ(missing.httpStatus, 404);
  // An error status decides the result even though the response carries a complete body of five
  // bytes.
  EXPECT_EQ(fetchUrl(server.url("/teapot")).status, FetchStatus::httpError);
  FetchOptions few;
  // The loop never ends by itself, so a small limit reaches the error after a few requests.
  few.maxRedirects = 3;
  EXPECT_EQ(fetchUrl(server.url("/loop"), few).status, FetchStatus::tooManyRedirects);
}

TEST_F(FetchTest, BodiesPastTheCapAreRefused) {
  FetchOptions capped;
  // Both bodies hold 5000 bytes. "/big" announces that in its headers, while the other shows it
  // only as the bytes come in, so the cap has to hold in both cases.
  capped.maxBytes = 1000;
  for (const char* path : {"/big", "/big-unannounced"}) {
    SCOPED_TRACE(path);
    FetchResult r = fetchUrl(server.url(path), capped);
    EXPECT_EQ(r.status, FetchStatus::tooLarge) << r.error;
    EXPECT_TRUE(r.body.empty());
  }
  // The cap is inclusive: a body of exactly 5000 bytes still passes.
  capped.maxBytes = 5000;
  EXPECT_EQ(fetchUrl(server.url("/big-unannounced"), capped).status, FetchStatus::ok);
}

TEST_F(FetchTest, ASlowServerRunsIntoTheTotalTimeout) {
  FetchOptions quick;
  // This is far below the two seconds the server waits. Once the fetch has returned, the fixture's
  // destructor sets stop_, which cuts the server's wait short.
  quick.totalTimeoutMs = 200;
  EXPECT_EQ(fetchUrl(server.url("/slow"), quick).status, FetchStatus::timedOut);
}

TEST(FetchNoServerTest, ARefusedConnectionIsANetworkError) {
  // A port that was just free: nothing listens there now.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding without listening is enough to learn a free port number; after the close a connection
  // to it is refused.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  FetchResult r = fetchUrl("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x");
  EXPECT_EQ(r.status, FetchStatus::networkError);
}

}  // namespace
}  // namespace codecs
