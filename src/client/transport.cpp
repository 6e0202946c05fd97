#include "client/transport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "client/curl_loader.h"
#include "client/encoding.h"
#include "client/masking.h"
#include "cliutil/env.h"
#include "cliutil/proxy.h"
#include "text/case.h"
#include "text/trim.h"

namespace vl::client {

// The callbacks libcurl calls need the transport's private members.
struct TransportAccess {
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Transport*>(self)->shareLocks_[data % 16].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Transport*>(self)->shareLocks_[data % 16].unlock();
  }
};

namespace {

// What one exchange collects while libcurl runs it.
struct Exchange {
  const Context* ctx = nullptr;
  bool skipBody = false;
  TransportResponse response;
  bool headersDone = false;
  bool bodySkipped = false;
  int requestStarts = 0;
  bool resendRefused = false;
};

// "Not Found" of "HTTP/1.1 404 Not Found\r\n".
std::string reasonPhrase(std::string_view statusLine) {
  std::string_view rest = statusLine;
  for (int field = 0; field < 2; ++field) {
    const size_t blank = rest.find(' ');
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  }
  return std::string(text::trimASCIISpace(rest));
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after an interim 1xx answer): forget the previous headers.
    ex->response.headers.clear();
    ex->response.reason = reasonPhrase(line);
    ex->headersDone = false;
  } else if (text::trimASCIISpace(line).empty()) {
    ex->headersDone = true;
  } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
    ex->response.headers.emplace_back(text::trimASCIISpace(line.substr(0, colon)),
                                      text::trimASCIISpace(line.substr(colon + 1)));
  }
  return size * count;
}

// Room for the whole body at once when the answer announces its length: a large
// body grown by copying is briefly held one and a half times. A length past any
// plausible answer reserves no more than kMaxReserve; pages never written cost nothing.
void reserveAnnounced(TransportResponse& response) {
  constexpr size_t kMaxReserve = size_t{1} << 30;
  for (const auto& [name, value] : response.headers) {
    if (text::asciiLower(name) != "content-length") continue;
    size_t length = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (ec == std::errc() && end == value.data() + value.size()) response.body.reserve(std::min(length, kMaxReserve));
    return;
  }
}

constexpr long kReceiveBuffer = 512 * 1024;

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  if (ex->skipBody) {
    ex->bodySkipped = true;
    return 0;  // ends the transfer
  }
  if (ex->response.body.empty()) reserveAnnounced(ex->response);
  ex->response.body.append(data, size * count);
  return size * count;
}

// Deadlines are libcurl's own time-out; only a cancellation needs watching.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Exchange*>(user)->ctx->canceled() ? 1 : 0;
}

// Called each time libcurl is about to send the request on a connection. A second
// call within one exchange is libcurl sending it again on its own because a reused
// connection died after taking the request: the service may already have it, and
// every request on the wire is one of the caller's attempts, so the caller decides.
int onRequestStart(void* user, char*, char*, int, int) {
  auto* ex = static_cast<Exchange*>(user);
  if (++ex->requestStarts > 1) {
    ex->resendRefused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

bool hasControlBreak(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

Error transportError(std::string message, TransportError detail) {
  return Error::withDetail(std::move(message), std::make_shared<TransportError>(std::move(detail)));
}

constexpr std::string_view kTimedOut = "net/http: request timed out (Client.Timeout exceeded): i/o timeout";

struct Failure {
  TransportKind kind;
  std::string message;
};

// What a failed exchange leaves to tell how it failed.
struct FailedExchange {
  const CurlApi* api;
  CURL* handle;
  CURLcode rc;
  std::string detail;  // libcurl's words
  const URLParts& url;
  const Exchange& ex;

  template <class T>
  T info(CURLINFO what) const {
    T value{};
    api->easy_getinfo(handle, what, &value);
    return value;
  }
};

// A connection to `hostPort` that could not be made, by the system's error.
Failure dialFailure(const std::string& hostPort, long osErrno) {
  if (osErrno == ENETUNREACH || osErrno == EHOSTUNREACH) {
    return {TransportKind::Unreachable, fmt::format("dial tcp {}: connect: network is unreachable", hostPort)};
  }
  if (osErrno == ETIMEDOUT) return {TransportKind::Timeout, fmt::format("dial tcp {}: i/o timeout", hostPort)};
  return {TransportKind::Refused, fmt::format("dial tcp {}: connect: connection refused", hostPort)};
}

Failure describeFailure(const FailedExchange& failed) {
  const URLParts& url = failed.url;
  switch (failed.rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return {TransportKind::NoSuchHost, fmt::format("dial tcp: lookup {}: no such host", url.host)};
    case CURLE_COULDNT_CONNECT: return dialFailure(url.host, failed.info<long>(CURLINFO_OS_ERRNO));
    case CURLE_OPERATION_TIMEDOUT: {
      const double connected = failed.info<double>(CURLINFO_CONNECT_TIME);
      const double handshaken = failed.info<double>(CURLINFO_APPCONNECT_TIME);
      if (url.scheme == "https" && connected > 0 && handshaken == 0) {
        return {TransportKind::TLSHandshakeTimeout, "net/http: TLS handshake timeout"};
      }
      return {TransportKind::Timeout, std::string(kTimedOut)};
    }
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return {TransportKind::Network, fmt::format("read tcp {}: {}", url.host, failed.detail)};
    case CURLE_GOT_NOTHING: return {TransportKind::Other, "EOF"};
    case CURLE_PARTIAL_FILE: return {TransportKind::Other, "unexpected EOF"};
    case CURLE_OUT_OF_MEMORY:
      // How libcurl turns down a header line past its limit: the status line came,
      // the headers never ended.
      if (failed.info<long>(CURLINFO_RESPONSE_CODE) > 0 && !failed.ex.headersDone) {
        return {TransportKind::Other,
                fmt::format("net/http: server response headers exceeded {} bytes; aborted", CURL_MAX_HTTP_HEADER)};
      }
      return {TransportKind::Other, failed.detail};
    default: return {TransportKind::Other, failed.detail};
  }
}

// A proxy as messages name it: by host and port, never by the user and password
// its URL may hold.
struct ProxyName {
  std::string scheme;  // "http" when the URL names none, as libcurl takes it
  std::string host;
  std::string hostPort;  // with libcurl's default port when the URL names none
  std::string url;       // the URL without its user information
};

ProxyName nameProxy(std::string_view proxy) {
  const size_t sep = proxy.find("://");
  const std::string_view rest = sep == std::string_view::npos ? proxy : proxy.substr(sep + 3);
  // Past the last "@" of all, not of the authority: a "/" left unescaped in a
  // password would otherwise end the authority inside the password.
  const size_t at = rest.rfind('@');
  const std::string_view afterUser = at == std::string_view::npos ? rest : rest.substr(at + 1);
  cliutil::HostPort hostPort = cliutil::splitHostPort(afterUser.substr(0, afterUser.find_first_of("/?#")));
  ProxyName name;
  name.scheme = sep == std::string_view::npos ? "http" : text::asciiLower(proxy.substr(0, sep));
  if (hostPort.port.empty()) hostPort.port = name.scheme == "https" ? "443" : "1080";
  name.host = hostPort.host;
  const bool v6 = hostPort.host.find(':') != std::string::npos;
  name.hostPort = (v6 ? "[" + hostPort.host + "]" : hostPort.host) + ":" + hostPort.port;
  name.url = std::string(proxy.substr(0, proxy.size() - rest.size())) + std::string(afterUser);
  return name;
}

// Whether the failure is the proxy's: it came before the request started, while
// the proxy was being reached, or before the tunnel through it was set up or, with
// no tunnel, before it took the connection.
bool failedAtProxy(const FailedExchange& failed, const ProxyName& proxy) {
  if (failed.ex.requestStarts > 0) return false;
  switch (failed.rc) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY: return true;
    // The service's own name, which SOCKS proxies but socks5h leave to the client.
    case CURLE_COULDNT_RESOLVE_HOST: return false;
    default: break;
  }
  if (failed.url.scheme == "https" && !proxy.scheme.starts_with("socks")) {
    return failed.info<long>(CURLINFO_HTTP_CONNECTCODE) / 100 != 2;
  }
  return failed.info<double>(CURLINFO_CONNECT_TIME) == 0;
}

// A failure on the way through the proxy, as the platform words it: the dial
// error after "proxyconnect tcp: " when the proxy could not be reached, else what
// went wrong after the proxy's host and port.
std::string proxyFailure(const FailedExchange& failed, const ProxyName& name, const std::string& proxy) {
  switch (failed.rc) {
    case CURLE_COULDNT_RESOLVE_PROXY:
      return fmt::format("proxyconnect tcp: dial tcp: lookup {}: no such host", name.host);
    case CURLE_COULDNT_CONNECT:
      // Without an error of the system's nothing was dialled: libcurl refused the URL.
      if (const long osErrno = failed.info<long>(CURLINFO_OS_ERRNO)) {
        return "proxyconnect tcp: " + dialFailure(name.hostPort, osErrno).message;
      }
      break;
    case CURLE_OPERATION_TIMEDOUT:
      // Nothing sent: the proxy never took the connection, else it never answered.
      if (failed.info<long>(CURLINFO_REQUEST_SIZE) == 0) {
        return fmt::format("proxyconnect tcp: dial tcp {}: i/o timeout", name.hostPort);
      }
      return fmt::format("proxyconnect tcp {}: i/o timeout", name.hostPort);
    default: break;
  }
  // libcurl quotes a URL it refuses whole, user and password included.
  return fmt::format("proxyconnect tcp {}: {}", name.hostPort,
                     applyCredentialMasks(failed.detail, {{proxy, name.url}}));
}

Failure lostAfterSending(const URLParts& url) {
  return {TransportKind::Network,
          fmt::format("read tcp {}: connection lost after the request was sent (not sent again: it may have arrived)",
                      url.host)};
}

// A failure of the proxy's is named so; its kind stays what libcurl's code tells,
// so that a read still falls back to the mirror.
Error failureError(const FailedExchange& failed, const std::string& proxy) {
  Failure f = failed.ex.resendRefused ? lostAfterSending(failed.url) : describeFailure(failed);
  TransportError detail;
  if (!proxy.empty()) {
    const ProxyName name = nameProxy(proxy);
    if (failedAtProxy(failed, name)) {
      f.message = proxyFailure(failed, name, proxy);
      detail.failedProxy = name.hostPort;
    }
  }
  detail.kind = f.kind;
  detail.requestSent = failed.info<long>(CURLINFO_REQUEST_SIZE) > 0 || failed.ex.resendRefused;
  detail.readingBody = failed.ex.headersDone;
  detail.invalidRequest = failed.rc == CURLE_URL_MALFORMAT;
  return transportError(std::move(f.message), std::move(detail));
}

// libcurl's request line and headers for one exchange.
class HeaderSlist {
 public:
  explicit HeaderSlist(const CurlApi* api) : api_(api) {}
  ~HeaderSlist() { api_->slist_free_all(list_); }
  HeaderSlist(const HeaderSlist&) = delete;
  HeaderSlist& operator=(const HeaderSlist&) = delete;
  void add(const std::string& line) { list_ = api_->slist_append(list_, line.c_str()); }
  curl_slist* get() const { return list_; }

 private:
  const CurlApi* api_;
  curl_slist* list_ = nullptr;
};

// SSL_CERT_FILE when it names a file that opens for reading, else empty: libcurl
// would fail every connection on a bundle it cannot load, where skipping it leaves
// the folder, or the system's store, to decide.
std::string readableBundle(const cliutil::Env& env) {
  const std::optional<std::string> path = env.nonEmpty("SSL_CERT_FILE");
  if (!path) return "";
  // Without blocking: a named pipe that no one writes to must not hang the run.
  const int fd = ::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st {};
  const bool file = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return file ? *path : "";
}

ConnectionSettings connectionSettings(const cliutil::Env& env) {
  return {cliutil::proxyVariable(env, "http"), cliutil::proxyVariable(env, "https"), cliutil::noProxyList(env),
          readableBundle(env), env.nonEmpty("SSL_CERT_DIR").value_or("")};
}

// The proxy a request to `url` goes through, as CURLOPT_PROXY takes it: empty for
// a direct connection.
std::string proxyFor(const ConnectionSettings& settings, const URLParts& url) {
  const std::string& proxy = url.scheme == "https" ? settings.httpsProxy : settings.httpProxy;
  if (proxy.empty()) return proxy;
  cliutil::HostPort target = cliutil::splitHostPort(url.host);
  if (target.port.empty()) target.port = url.scheme == "https" ? "443" : "80";
  return cliutil::bypassesProxy(settings.noProxy, target) ? "" : proxy;
}

}  // namespace

bool isIdempotent(std::string_view method) { return method != "POST" && method != "PATCH"; }

std::optional<std::string> findHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (text::equalFoldASCII(k, name)) return v;
  }
  return std::nullopt;
}

URLParts splitURL(std::string_view url) {
  URLParts parts;
  const size_t sep = url.find("://");
  if (sep == std::string_view::npos) {
    parts.rest = std::string(url);
    return parts;
  }
  parts.scheme = text::asciiLower(url.substr(0, sep));
  std::string_view authority = url.substr(sep + 3);
  const size_t end = authority.find_first_of("/?#");
  if (end != std::string_view::npos) {
    parts.rest = std::string(authority.substr(end));
    authority = authority.substr(0, end);
  }
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  parts.host = std::string(authority);
  return parts;
}

Result<std::shared_ptr<Transport>> Transport::create(const cliutil::Env& env) {
  auto api = loadCurl();
  if (!api) return api.error();
  return std::shared_ptr<Transport>(new Transport(*api, connectionSettings(env)));
}

Transport::Transport(const CurlApi* api, ConnectionSettings settings) : api_(api), settings_(std::move(settings)) {
  CURLSH* share = api_->share_init();
  if (share) {
    api_->share_setopt(share, CURLSHOPT_LOCKFUNC, &TransportAccess::lock);
    api_->share_setopt(share, CURLSHOPT_UNLOCKFUNC, &TransportAccess::unlock);
    api_->share_setopt(share, CURLSHOPT_USERDATA, this);
    api_->share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    api_->share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    api_->share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  share_ = share;
}

Transport::~Transport() {
  for (void* h : pool_) api_->easy_cleanup(static_cast<CURL*>(h));
  if (share_) api_->share_cleanup(static_cast<CURLSH*>(share_));
}

void* Transport::acquireHandle() {
  {
    std::lock_guard<std::mutex> lock(poolMu_);
    if (!pool_.empty()) {
      void* h = pool_.back();
      pool_.pop_back();
      return h;
    }
  }
  CURL* h = api_->easy_init();
  if (!h) return nullptr;
  // What every request of this transport shares.
  api_->easy_setopt(h, CURLOPT_SHARE, share_);
  api_->easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  api_->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Each request names its proxy, or none: an empty list keeps libcurl from
  // reading NO_PROXY itself and overriding that choice.
  api_->easy_setopt(h, CURLOPT_NOPROXY, "");
  // The user's roots change only where trust is looked up, for a proxy reached over
  // TLS as for the service: the peer's chain and name are still verified.
  if (!settings_.caFile.empty()) {
    api_->easy_setopt(h, CURLOPT_CAINFO, settings_.caFile.c_str());
    api_->easy_setopt(h, CURLOPT_PROXY_CAINFO, settings_.caFile.c_str());
  }
  if (!settings_.caDir.empty()) {
    api_->easy_setopt(h, CURLOPT_CAPATH, settings_.caDir.c_str());
    api_->easy_setopt(h, CURLOPT_PROXY_CAPATH, settings_.caDir.c_str());
  }
  api_->easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
  // A proxy's answer to CONNECT is not the service's: its headers would pass for
  // the response's own.
  api_->easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  api_->easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
  // A large answer arrives in fewer, larger reads than libcurl's default 16 KiB.
  api_->easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  api_->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  api_->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
  api_->easy_setopt(h, CURLOPT_PREREQFUNCTION, &onRequestStart);
  return h;
}

void Transport::releaseHandle(void* handle) {
  std::lock_guard<std::mutex> lock(poolMu_);
  pool_.push_back(handle);
}

Result<TransportResponse> Transport::perform(const TransportRequest& request, const Context& ctx,
                                             std::optional<SteadyClock::time_point> deadline) {
  const URLParts url = splitURL(request.url);
  if (url.scheme != "http" && url.scheme != "https") {
    return transportError(fmt::format("unsupported protocol scheme \"{}\"", url.scheme), {});
  }
  HeaderSlist headers(api_);
  for (const auto& [name, value] : request.headers) {
    if (hasControlBreak(name) || hasControlBreak(value)) {
      return transportError(fmt::format("net/http: invalid header field value for \"{}\"", name), {});
    }
    // "Name;" is libcurl's way of sending a header with an empty value.
    headers.add(value.empty() ? name + ";" : name + ": " + value);
  }
  // Only the headers asked for: none of libcurl's own.
  headers.add("Expect:");
  if (!findHeader(request.headers, "Accept")) headers.add("Accept:");
  const bool sendsBody =
      request.body || request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
  // An empty body still goes out as one; libcurl would label it a form.
  if (sendsBody && !request.body) headers.add("Content-Type:");

  if (auto ctxDeadline = ctx.deadline(); ctxDeadline && (!deadline || *ctxDeadline < *deadline)) deadline = ctxDeadline;
  long timeoutMs = 0;
  if (deadline) {
    // A request whose time is up is not started at all: even a last millisecond
    // would let it reach the service.
    const auto left = *deadline - SteadyClock::now();
    if (left <= SteadyClock::duration::zero()) {
      if (Error ended = ctx.err()) return ended;
      TransportError notSent;
      notSent.kind = TransportKind::Timeout;
      return transportError(std::string(kTimedOut), std::move(notSent));
    }
    timeoutMs = static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
  }

  auto* h = static_cast<CURL*>(acquireHandle());
  if (!h) return transportError("cannot create an HTTP handle", {});
  Exchange ex;
  ex.ctx = &ctx;
  ex.skipBody = request.skipBody;
  char errbuf[CURL_ERROR_SIZE] = {0};
  const std::string_view body = request.body.value_or(std::string_view());

  api_->easy_setopt(h, CURLOPT_URL, request.url.c_str());
  const std::string proxy = proxyFor(settings_, url);
  api_->easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  api_->easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  api_->easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  api_->easy_setopt(h, CURLOPT_HEADERDATA, &ex);
  api_->easy_setopt(h, CURLOPT_WRITEDATA, &ex);
  api_->easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
  // A libcurl older than the start callback cannot be stopped from resending on a
  // reused connection, so every request gets a fresh one there.
  const bool resendsRefused = api_->easy_setopt(h, CURLOPT_PREREQDATA, &ex) == CURLE_OK;
  api_->easy_setopt(h, CURLOPT_FRESH_CONNECT, resendsRefused ? 0L : 1L);
  api_->easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  // Every method option is set each time: the handle keeps what an earlier request set.
  if (sendsBody) {
    api_->easy_setopt(h, CURLOPT_POST, 1L);
    api_->easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // Never a null pointer: libcurl would read the body from standard input instead.
    api_->easy_setopt(h, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  } else {
    api_->easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  const bool custom = request.method != "GET" && request.method != "POST";
  api_->easy_setopt(h, CURLOPT_CUSTOMREQUEST, custom ? request.method.c_str() : nullptr);

  const CURLcode rc = api_->easy_perform(h);
  Result<TransportResponse> result = Error();
  if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && ex.bodySkipped)) {
    api_->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &ex.response.status);
    char* location = nullptr;
    if (api_->easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
      ex.response.redirectURL = location;
    }
    result = std::move(ex.response);
  } else if (Error ended = ctx.err()) {
    result = ended;
  } else {
    result = failureError({api_, h, rc, errbuf[0] ? errbuf : api_->easy_strerror(rc), url, ex}, proxy);
  }
  // Drop references to this call's buffers before the handle goes back to the pool.
  api_->easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  api_->easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  api_->easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
  api_->easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
  releaseHandle(h);
  return result;
}

}  // namespace vl::client
