// URL fetching against a loopback HTTP server the test runs itself on
// 127.0.0.1: bodies, redirects (refused when they leave http), errors,
// size caps and timeouts.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "LoopbackServer.h"
#include "foundation/UrlFetch.h"

namespace platform {
namespace {

using qrxtest::LoopbackServer;

// Builds a whole raw response. Without a Content-Length the closing of the connection is what ends
// the body, so a client can't know the size in advance.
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
  // Maps each path to the raw bytes of its answer; a path that isn't listed gets a 404. The server
  // belongs to the fixture, so each test has its own with a fresh request count. The answers
  // marked SLOW and STALL are the ones the timeout tests ask for.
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
      {"/no-location", "HTTP/1.1 302 Found\r\nContent-Length: 9\r\n\r\nnot image"},
      {"/no-content", "HTTP/1.1 304 Not Modified\r\nContent-Length: 0\r\n\r\n"},
      {"/stall", "STALL " + ok(std::string(2000, 'x'))},
  }};
};

// libcurl (and TLS behind it) is loaded by the first fetch, not with the
// platform.
TEST_F(FetchTest, LibcurlIsLoadedByTheFirstFetch) {
  auto loaded = [] {
    // RTLD_NOLOAD only finds a library that is already in the process and never loads it. A handle
    // found this way still counts as a reference, hence the dlclose.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
    if (library) dlclose(library);
    return library != nullptr;
  };
  // Holds only while nothing in this process has loaded libcurl, so this test has to run before
  // any other that really fetches.
  EXPECT_FALSE(loaded());
  EXPECT_EQ(fetchUrl("file:///etc/hostname").status, FetchStatus::refusedScheme);
  EXPECT_FALSE(loaded()) << "a refused scheme needs no library";
  EXPECT_EQ(fetchUrl(server.url("/image.png")).status, FetchStatus::ok);
  EXPECT_TRUE(loaded());
}

TEST_F(FetchTest, BodiesArriveAndRedirectsWithinHttpAreFollowed) {
  FetchResult direct = fetchUrl(server.url("/image.png"));
  ASSERT_EQ(direct.status, FetchStatus::ok) << direct.error;
  EXPECT_EQ(direct.httpStatus, 200);
  EXPECT_EQ(std::string(direct.body.begin(), direct.body.end()), "\x89PNG pretend image bytes");

  FetchResult moved = fetchUrl(server.url("/moved"));
  ASSERT_EQ(moved.status, FetchStatus::ok) << moved.error;
  EXPECT_EQ(moved.body, direct.body);
  // The result names the address that finally answered, not the one asked for.
  EXPECT_EQ(moved.effectiveUrl, server.url("/image.png"));
}

TEST_F(FetchTest, RedirectsOutOfHttpAreRefused) {
  // The first request is plain http and gets its 302; it is the scheme of the redirect target that
  // is refused.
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
  // The scheme is matched without regard to case, but "//" has to follow the colon.
  EXPECT_TRUE(isHttpUrl("HTTPS://example.invalid/"));
  EXPECT_FALSE(isHttpUrl("http:/not-quite"));
  EXPECT_EQ(server.requests(), 0);
}

TEST_F(FetchTest, ServerErrorsAndLoopsAreReported) {
  FetchResult missing = fetchUrl(server.url("/nothing-here"));
  EXPECT_EQ(missing.status, FetchStatus::httpError);
  EXPECT_EQ(missing.httpStatus, 404);
  EXPECT_EQ(fetchUrl(server.url("/teapot")).status, FetchStatus::httpError);
  FetchOptions few;
  // /loop redirects to itself, so nothing but this limit ends the chain.
  few.maxRedirects = 3;
  EXPECT_EQ(fetchUrl(server.url("/loop"), few).status, FetchStatus::tooManyRedirects);
}

// Only a 2xx answer is a body: a redirect with nowhere to go is not the
// image it carries.
TEST_F(FetchTest, AnswersOtherThan2xxAreErrors) {
  for (const char* path : {"/no-location", "/no-content"}) {
    SCOPED_TRACE(path);
    FetchResult r = fetchUrl(server.url(path));
    EXPECT_EQ(r.status, FetchStatus::httpError);
    // The 302 does carry 9 bytes, which must not be handed on as a body.
    EXPECT_TRUE(r.body.empty());
  }
}

// A server that stops sending before the body is given up on by the low-speed
// limit, long before the total time (which would let this one finish).
TEST_F(FetchTest, AStalledTransferTimesOut) {
  FetchOptions stall;
  stall.lowSpeedSeconds = 1;
  EXPECT_EQ(fetchUrl(server.url("/stall"), stall).status, FetchStatus::timedOut);
  // The same limit mustn't hurt a server that answers promptly.
  EXPECT_EQ(fetchUrl(server.url("/image.png"), stall).status, FetchStatus::ok);
}

TEST_F(FetchTest, BodiesPastTheCapAreRefused) {
  FetchOptions capped;
  capped.maxBytes = 1000;
  // The first answer announces 5000 bytes in its header; the second gives no size, so the excess
  // shows only while the data arrives. Neither may leave a partial body.
  for (const char* path : {"/big", "/big-unannounced"}) {
    SCOPED_TRACE(path);
    FetchResult r = fetchUrl(server.url(path), capped);
    EXPECT_EQ(r.status, FetchStatus::tooLarge) << r.error;
    EXPECT_TRUE(r.body.empty());
  }
  // The cap is inclusive: exactly 5000 bytes still pass.
  capped.maxBytes = 5000;
  EXPECT_EQ(fetchUrl(server.url("/big-unannounced"), capped).status, FetchStatus::ok);
}

TEST_F(FetchTest, ASlowServerRunsIntoTheTotalTimeout) {
  FetchOptions quick;
  quick.totalTimeoutMs = 200;
  EXPECT_EQ(fetchUrl(server.url("/slow"), quick).status, FetchStatus::timedOut);
}

TEST(FetchNoServerTest, ARefusedConnectionIsANetworkError) {
  // A port that was just free: nothing listens there now.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind lets the system pick a free one.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  // Reads back the port the system picked, in network byte order, which is why ntohs is needed
  // below.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // Closed before the fetch and never set to listen, so the connection is refused at once instead
  // of timing out.
  close(fd);
  FetchResult r = fetchUrl("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x");
  EXPECT_EQ(r.status, FetchStatus::networkError);
}

}  // namespace
}  // namespace platform
