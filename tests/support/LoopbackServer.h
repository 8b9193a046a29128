// A loopback HTTP server for tests: answers canned responses by request path
// on 127.0.0.1 (a port the system picks), one connection at a time, until it
// is destroyed (or has served 200 connections). A response that starts with
// "SLOW " is sent two seconds late.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace qrxtest {

class LoopbackServer {
 public:
  explicit LoopbackServer(std::map<std::string, std::string> routes) : routes_(std::move(routes)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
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
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int requests() const { return requests_; }

 private:
  static constexpr int kMaxConnections = 200;

  void serve() {
    // Bounded: at most kMaxConnections, and no longer than the test lives.
    for (int served = 0; !stop_ && served < kMaxConnections;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int client = accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      ++served;
      handle(client);
      close(client);
    }
  }

  void handle(int client) {
    std::string request;
    char buf[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd p{client, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) return;
      ssize_t n = recv(client, buf, sizeof buf, 0);
      if (n <= 0) return;
      request.append(buf, size_t(n));
    }
    ++requests_;
    size_t start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    auto it = routes_.find(path);
    std::string response =
        it == routes_.end() ? "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n" : it->second;
    if (response.rfind("SLOW ", 0) == 0) {
      // Answers late: waits up to two seconds, less when the test ends first.
      for (int i = 0; i < 40 && !stop_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      response = response.substr(5);
    }
    if (response.rfind("STALL ", 0) == 0) {
      // Sends the headers, then stops for up to two seconds (less when the
      // test ends first) before the body.
      response = response.substr(6);
      const size_t half = response.find("\r\n\r\n") + 4;
      send(client, response.data(), half, MSG_NOSIGNAL);
      for (int i = 0; i < 40 && !stop_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      response = response.substr(half);
    }
    send(client, response.data(), response.size(), MSG_NOSIGNAL);
  }

  std::map<std::string, std::string> routes_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace qrxtest
