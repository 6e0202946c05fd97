// One HTTP exchange over libcurl: no redirects followed, no retries. A request
// goes out on the wire once at most, even over a reused connection that turns out
// dead (libcurl would send it again on its own): the caller counts its attempts.
// Shared by every thread of a client; connections, DNS answers and TLS sessions
// are reused.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "cliutil/env.h"

namespace vl::client {

struct CurlApi;

// Header names in canonical form ("Content-Type").
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Whether sending the request twice does what sending it once does. POST and
// PATCH are not: they go out on the wire at most once.
bool isIdempotent(std::string_view method);

// The value of the first header of that name (compared ignoring case), if any.
std::optional<std::string> findHeader(const HeaderList& headers, std::string_view name);

struct TransportRequest {
  std::string method;
  std::string url;
  HeaderList headers;
  std::optional<std::string_view> body;  // absent: no body
  bool skipBody = false;                 // the answer's body is not wanted: the exchange ends where it begins
};

struct TransportResponse {
  long status = 0;
  std::string reason;  // the status line's reason phrase ("Not Found"); HTTP/2 has none
  HeaderList headers;  // of the final response, names as received
  std::string body;
  std::string redirectURL;  // the absolute Location target, when the answer names one
};

// How a failed exchange failed; the network kinds let callers fall back to local data.
enum class TransportKind { Refused, NoSuchHost, Unreachable, Timeout, TLSHandshakeTimeout, Network, Other };

struct TransportError : ErrorDetail {
  TransportKind kind = TransportKind::Other;
  bool requestSent = false;     // some of the request may have reached the server
  bool readingBody = false;     // the status and headers had arrived
  bool invalidRequest = false;  // the request could not be built (a malformed URL)
  std::string failedProxy{};    // host:port of the proxy, when the failure was the proxy's
  bool isNetwork() const { return kind != TransportKind::Other; }
};

// Scheme, authority (host and port, without user information) and the rest.
struct URLParts {
  std::string scheme;
  std::string host;
  std::string rest;
};
URLParts splitURL(std::string_view url);

// What every connection of a transport is set up with, read from the environment.
struct ConnectionSettings {
  // The proxy the user names for each scheme (empty: none) and the hosts it may
  // not carry (a NO_PROXY list); each request's own is decided by proxyFor.
  std::string httpProxy;
  std::string httpsProxy;
  std::string noProxy;
  // Where trusted roots are found when the user names them, each in place of the
  // system's own: a bundle (SSL_CERT_FILE) and a folder of certificates named by
  // subject hash (SSL_CERT_DIR). Empty keeps the system's, and so does a bundle
  // that cannot be read.
  std::string caFile;
  std::string caDir;
};

class Transport {
 public:
  // Loads libcurl on first use; fails with its load error. Its connections are set
  // up from `env`.
  static Result<std::shared_ptr<Transport>> create(const cliutil::Env& env);
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // One exchange. `deadline` bounds all of it (connect, send, headers, body);
  // a context that ends stops it and is reported as the context's error.
  Result<TransportResponse> perform(const TransportRequest& request, const Context& ctx,
                                    std::optional<SteadyClock::time_point> deadline);

 private:
  Transport(const CurlApi* api, ConnectionSettings settings);
  void* acquireHandle();
  void releaseHandle(void* handle);

  const CurlApi* api_;
  void* share_ = nullptr;
  ConnectionSettings settings_;
  std::mutex poolMu_;
  std::vector<void*> pool_;
  std::mutex shareLocks_[16];

  friend struct TransportAccess;
};

}  // namespace vl::client
