// Fetching http and https URLs with libcurl, for images loaded from the
// network. file URLs are not fetched here: the caller reads the file itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class FetchStatus {
  ok,
  refusedScheme,  // not http or https, or a redirect to anything else
  httpError,      // the server answered with a status other than 2xx
  timedOut,       // connect or total time ran out, or the transfer stalled
  tooLarge,       // the body passed the size cap
  tooManyRedirects,
  networkError,  // resolving, connecting, TLS, a broken transfer
  invalidUrl,
};
const char* toString(FetchStatus s);

struct FetchOptions {
  long connectTimeoutMs = 5'000;
  long totalTimeoutMs = 60'000;
  // A transfer slower than this many bytes a second for this many seconds
  // has stalled.
  long lowSpeedBytesPerSecond = 1;
  long lowSpeedSeconds = 10;
  size_t maxBytes = size_t(256) << 20;
  long maxRedirects = 8;
};

struct FetchResult {
  FetchStatus status = FetchStatus::networkError;
  long httpStatus = 0;
  std::vector<uint8_t> body;
  std::string effectiveUrl;  // where the body came from, after redirects
  std::string error;         // libcurl's words, when it failed
};

// Blocking; safe to call from several threads at once.
FetchResult fetchUrl(const std::string& url, const FetchOptions& options = {});

// Whether a URL names http or https (case-insensitive scheme).
bool isHttpUrl(const std::string& url);

}  // namespace platform
