// URL fetching on libcurl. Only http and https are allowed, for the first
// request and for every redirect, so a server cannot send us to file://,
// ftp:// or anything else.
#include "foundation/UrlFetch.h"

// Calls go through the table of the library opened on first use, which
// the header's type-checking macros would rewrite.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <support/SharedLibrary.h>

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

// libcurl, opened by the first fetch: with TLS, Kerberos and LDAP behind it
// it is a large part of what a process would otherwise load at start.
#define QRX_CURL_FUNCTIONS(X) \
  X(curl_global_init)         \
  X(curl_easy_init)           \
  X(curl_easy_cleanup)        \
  X(curl_easy_setopt)         \
  X(curl_easy_perform)        \
  X(curl_easy_getinfo)        \
  X(curl_easy_strerror)

struct Libcurl {
  QRX_LIBRARY_TABLE(QRX_CURL_FUNCTIONS)
};

// Loaded and initialised once (curl_global_init is not thread-safe); null
// when the library or one of its functions is missing.
const Libcurl* libcurl() {
  static const Libcurl* const loaded = []() -> const Libcurl* {
    static Libcurl table;
    if (!QRX_LIBRARY_LOAD(QRX_CURL_FUNCTIONS, table, "libcurl.so.4")) return nullptr;
    if (table.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &table;
  }();
  return loaded;
}

struct Body {
  std::vector<uint8_t>* out;
  size_t max;
  bool overflowed;
  bool noMemory;
};

size_t onData(char* data, size_t size, size_t count, void* user) {
  auto* b = static_cast<Body*>(user);
  size_t n = size * count;
  if (n > b->max - std::min(b->max, b->out->size())) {
    b->overflowed = true;
    return 0;  // aborts the transfer
  }
  try {
    b->out->insert(b->out->end(), data, data + n);
  } catch (const std::exception&) {
    b->noMemory = true;
    return 0;
  }
  return n;
}

struct Easy {
  explicit Easy(const Libcurl& curl) : curl(curl), h(curl.curl_easy_init()) {}
  ~Easy() {
    if (h) curl.curl_easy_cleanup(h);
  }
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;
  const Libcurl& curl;
  CURL* const h;
};

}  // namespace

const char* toString(FetchStatus s) {
  switch (s) {
    case FetchStatus::ok:
      return "ok";
    case FetchStatus::refusedScheme:
      return "refused scheme";
    case FetchStatus::httpError:
      return "http error";
    case FetchStatus::timedOut:
      return "timed out";
    case FetchStatus::tooLarge:
      return "too large";
    case FetchStatus::tooManyRedirects:
      return "too many redirects";
    case FetchStatus::networkError:
      return "network error";
    case FetchStatus::invalidUrl:
      return "invalid URL";
  }
  return "unknown";
}

bool isHttpUrl(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return (scheme == "http" || scheme == "https") && url.compare(colon, 3, "://") == 0;
}

FetchResult fetchUrl(const std::string& url, const FetchOptions& options) {
  FetchResult result;
  if (url.empty() || url.find('\0') != std::string::npos) {
    result.status = FetchStatus::invalidUrl;
    return result;
  }
  if (!isHttpUrl(url)) {
    result.status = FetchStatus::refusedScheme;
    return result;
  }
  const Libcurl* curl = libcurl();
  if (!curl) {
    result.error = "libcurl cannot be loaded";
    return result;
  }
  Easy easy(*curl);
  if (!easy.h) return result;
  char error[CURL_ERROR_SIZE] = {0};
  Body body{&result.body, options.maxBytes, false, false};
  CURL* h = easy.h;
  curl->curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl->curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl->curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl->curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl->curl_easy_setopt(h, CURLOPT_MAXREDIRS, options.maxRedirects);
  curl->curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
  curl->curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
  // A server that stops sending is given up on long before the total time.
  curl->curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedBytesPerSecond);
  curl->curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.lowSpeedSeconds);
  curl->curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                         curl_off_t(std::min<size_t>(options.maxBytes, INT64_MAX)));
  curl->curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM for timeouts: threads call this
  curl->curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl->curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onData);
  curl->curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl->curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl->curl_easy_setopt(h, CURLOPT_USERAGENT, "NSImageQRX");

  CURLcode code = curl->curl_easy_perform(h);
  curl->curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.httpStatus);
  char* effective = nullptr;
  if (curl->curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    result.effectiveUrl = effective;
  result.error = error[0] ? error : (code != CURLE_OK ? curl->curl_easy_strerror(code) : "");

  switch (code) {
    case CURLE_OK:
      // Only a 2xx answer carries the image: a 3xx left over (no Location to
      // follow) or anything else is an error, not a body to decode.
      result.status =
          result.httpStatus >= 200 && result.httpStatus < 300 ? FetchStatus::ok : FetchStatus::httpError;
      break;
    case CURLE_UNSUPPORTED_PROTOCOL:
      result.status = FetchStatus::refusedScheme;
      break;
    case CURLE_OPERATION_TIMEDOUT:
      result.status = FetchStatus::timedOut;
      break;
    case CURLE_FILESIZE_EXCEEDED:
      result.status = FetchStatus::tooLarge;
      break;
    case CURLE_TOO_MANY_REDIRECTS:
      result.status = FetchStatus::tooManyRedirects;
      break;
    case CURLE_URL_MALFORMAT:
      result.status = FetchStatus::invalidUrl;
      break;
    case CURLE_WRITE_ERROR:
      result.status = body.overflowed ? FetchStatus::tooLarge : FetchStatus::networkError;
      break;
    default:
      result.status = FetchStatus::networkError;
      break;
  }
  if (result.status != FetchStatus::ok) result.body.clear();
  return result;
}

}  // namespace platform
