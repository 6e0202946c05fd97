/*
 * Client turns each Get, Post, Put, Patch and Delete variant into a Call and runs it through
 * doInternal. That step may answer locally under the verify environment or a dry run, checks the
 * path, encodes the body, gets the credential and builds the headers. It then hands the request to
 * attempts, which retries on rate limits, server errors and transport failures. attempts calls
 * send, which follows redirects within one deadline. GET bodies are read from and written to the
 * response cache through cachedGet, and every successful non-GET request empties that cache.
 * Config is only read under configMu_, and the shared transport is created lazily under
 * transportMu_.
 */
#include "client/client.h"

#include "client/encoding.h"
#include "cliutil/paths.h"
#include "cliutil/verify_env.h"
#include "text/case.h"
#include "text/duration.h"
#include "text/utf8.h"

namespace vl::client {
namespace {

// One first try plus at most three retries; the progress messages count retries as "attempt n/3".
constexpr int kMaxAttempts = 4;
// Counts requests including the first, so the redirect answered to the tenth request becomes an
// error.
constexpr int kMaxRedirectRequests = 10;
// Bodies of failed responses are cut to 4096 bytes before they are stored in the APIError.
constexpr size_t kMaxErrorBody = 4096;

bool isMutation(std::string_view method) {
  return method == "PUT" || method == "POST" || method == "PATCH" || method == "DELETE";
}

// Under the verify environment without live HTTP, mutations get a local envelope and nothing is
// sent.
bool verifyShortCircuitActive(const cliutil::Env& env) {
  return cliutil::IsVerifyEnv(env) && !cliutil::IsVerifyLiveHTTPEnv(env);
}

// Keys are canonicalized, so "content-type" replaces "Content-Type". Only the first matching entry
// is replaced, and the header keeps its position.
void setHeader(HeaderList& headers, std::string_view name, std::string value) {
  const std::string key = canonicalHeaderKey(name);
  for (auto& [k, v] : headers) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(key, std::move(value));
}

void removeHeader(HeaderList& headers, std::string_view name) {
  const std::string key = canonicalHeaderKey(name);
  // Removes every copy of the header, not just the first.
  std::erase_if(headers, [&](const auto& h) { return h.first == key; });
}

bool hasHeader(const HeaderList& headers, std::string_view name) {
  const std::string key = canonicalHeaderKey(name);
  for (const auto& h : headers) {
    if (h.first == key) return true;
  }
  return false;
}

// The query of `url` with the non-empty parameters set, rebuilt with sorted keys.
std::string withQuery(const std::string& url, const Params& params) {
  const size_t fragment = url.find('#');
  const std::string_view noFragment = std::string_view(url).substr(0, fragment);
  const size_t mark = noFragment.find('?');
  std::map<std::string, std::vector<std::string>> values;
  if (mark != std::string_view::npos) {
    std::string_view query = noFragment.substr(mark + 1);
    while (!query.empty()) {
      const size_t amp = query.find('&');
      const std::string_view pair = query.substr(0, amp);
      query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
      // Empty pairs and pairs containing ';' are skipped. A pair whose key or value does not
      // unescape is dropped as well.
      if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
      const size_t eq = pair.find('=');
      auto key = queryUnescape(pair.substr(0, eq));
      auto value = queryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
      if (key && value) values[*key].push_back(*value);
    }
  }
  for (const auto& [k, v] : params) {
    // A non-empty parameter replaces every value the URL had for that key. An empty parameter
    // leaves the URL's values in place.
    if (!v.empty()) values[k] = {v};
  }
  // With no '?', mark is npos and the whole URL without its fragment is kept.
  std::string out(noFragment.substr(0, mark));
  char sep = '?';
  // std::map yields the keys in sorted order, and repeated values for one key keep their original
  // order.
  for (const auto& [k, vs] : values) {
    for (const auto& v : vs) {
      out += sep;
      out += queryEscape(k) + "=" + queryEscape(v);
      sep = '&';
    }
  }
  return out;
}

bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string errorBodyText(std::string text) {
  if (text.size() <= kMaxErrorBody) return text;
  // The byte cut can split a character, so the prefix is repaired with toValidUTF8 before "..." is
  // appended.
  return text::toValidUTF8(std::string_view(text).substr(0, kMaxErrorBody)) + "...";
}

// The indented dry-run form of a JSON body: every line indented by two more
// blanks, the first too, so the body sits whole under its "Body:" line.
std::string indentedBody(const std::string& encoded) {
  // When indentRaw fails, the encoded text is shown as it is, with only the leading two blanks.
  auto indented = json::indentRaw(encoded);
  if (!indented) return "  " + encoded;
  std::string out = "  ";
  for (char c : *indented) {
    out += c;
    // Each line of the indented body gets two blanks: "{\n  \"a\": 1\n}" becomes "  {\n    \"a\":
    // 1\n  }".
    if (c == '\n') out += "  ";
  }
  return out;
}

Error placeholderError(const config::Config* cfg) {
  return authPlaceholderCredentialErrorWithSetup(cfg, kPlaceholderSetupHint);
}

}  // namespace

// The parts of a request that stay the same across its attempts.
struct Client::Prepared {
  TransportRequest request;
  std::string auth;
  bool binaryAsked = false;
};

Client::Client(std::shared_ptr<config::Config> cfg, Duration timeout, double rate)
    : Config(std::move(cfg)),
      timeout_(timeout),
      sleeper_(&sleepContext),
      now_([] { return std::chrono::system_clock::now(); }) {
  // Without a Config, env_ keeps its default value. The cache directory becomes "<cache>/http"
  // only when CacheDir finds one, and an empty cacheDir_ turns the response cache off.
  if (Config) env_ = Config->Environment;
  warnings_ = env_.warnings();
  if (auto dir = cliutil::CacheDir(env_)) cacheDir_ = cliutil::joinPath(*dir, "http");
  BaseURL = Config ? Config->BaseURL : "";
  while (!BaseURL.empty() && BaseURL.back() == '/') BaseURL.pop_back();
  // With a rate of zero or less, there is no limiter and requests are not paced.
  if (rate > 0) limiter_ = std::make_unique<cliutil::AdaptiveLimiter>(rate);
}

std::unique_ptr<Client> New(std::shared_ptr<config::Config> cfg, Duration timeout, double rate) {
  return std::make_unique<Client>(std::move(cfg), timeout, rate);
}

void Client::setWarnings(cliutil::WarningWriter warnings) { warnings_ = std::move(warnings); }
void Client::setSleeper(std::function<Error(const Context&, Duration)> sleeper) { sleeper_ = std::move(sleeper); }
void Client::setClock(std::function<std::chrono::system_clock::time_point()> now) { now_ = std::move(now); }
void Client::setCacheDir(std::string dir) { cacheDir_ = std::move(dir); }

double Client::RateLimit() const { return cliutil::Rate(limiter_.get()); }

// Reports 60 seconds when no positive time-out is set. send sets a deadline only from a positive
// timeout_.
Duration Client::ConfiguredTimeout() const { return timeout_ > Duration::zero() ? timeout_ : std::chrono::seconds(60); }

void Client::printErr(const std::string& text) { warnings_.write(text); }

Error Client::wait(const Context& ctx, Duration d) { return sleeper_(ctx, d); }

// --- credentials ---

Result<std::string> Client::authHeader(const Context&) {
  // Without a Config, the credential is empty and no Authorization header is sent.
  if (!Config) return std::string();
  std::string value;
  {
    std::lock_guard<std::mutex> lock(configMu_);
    value = Config->AuthHeader();
  }
  // A credential that looks like a placeholder fails the request before anything is sent or read
  // from the cache.
  if (authHeaderLooksLikePlaceholderCredential(value)) return placeholderError(Config.get());
  return value;
}

Error Client::validateCachedRequestAuth(const Context& ctx) {
  auto auth = authHeader(ctx);
  return auth ? Error() : auth.error();
}

std::vector<credentialMask> Client::masks(const std::vector<std::string>& extra) {
  std::vector<std::string> values = extra;
  if (Config) {
    std::lock_guard<std::mutex> lock(configMu_);
    // Each credential form is copied into the list after the caller's extras, so that all of them
    // are masked.
    for (std::string v : {Config->AuthHeaderVal, Config->AuthHeader(), Config->AccessToken, Config->RefreshToken,
                          Config->ClientSecret, Config->VelmoraApiToken, Config->VelmoraBearerAuth}) {
      values.push_back(std::move(v));
    }
  }
  return credentialMasks(values);
}

std::string Client::maskCredentialText(std::string_view text, const std::vector<std::string>& extra) {
  // Empty text returns early, without computing the masks.
  if (text.empty()) return std::string();
  return applyCredentialMasks(std::string(text), masks(extra));
}

Error Client::maskError(const Error& err, const std::vector<std::string>& extra) {
  if (!err) return err;
  return maskErrorWith(err, masks(extra));
}

// --- GET and the cache ---

bool Client::binaryAskedFor(const Headers& headers) {
  const auto asked = [](const std::map<std::string, std::string>& hs) -> std::optional<bool> {
    for (const auto& [k, v] : hs) {
      // The first key that matches case-insensitively decides the result. Only a value of "true",
      // in any case, asks for a binary body.
      if (text::equalFoldASCII(k, kBinaryResponseHeader)) return text::equalFoldASCII(v, "true");
    }
    return std::nullopt;
  };
  // A per-call header overrides the configuration, even when its value is "false".
  if (auto perCall = asked(headers)) return *perCall;
  if (!Config) return false;
  std::lock_guard<std::mutex> lock(configMu_);
  return asked(Config->Headers).value_or(false);
}

Result<std::string> Client::cachedGet(const Context& ctx, std::string_view path, const Params* params,
                                      const Headers& headers, bool readFromCache) {
  // Binary responses are never cached. When the response is not cacheable, file stays empty and is
  // never used.
  const bool cacheable = responseCacheEnabled(binaryAskedFor(headers));
  const std::string file = cacheable ? cacheFile(path, params) : std::string();
  if (readFromCache) {
    // The credential is checked before the cache is read, so a placeholder credential cannot be
    // hidden by a cached answer.
    if (Error e = validateCachedRequestAuth(ctx)) return e;
    if (cacheable) {
      if (auto hit = readCache(file)) return std::move(*hit);
    }
  }
  Call call{"GET", path, params, &headers, nullptr, false};
  Reply reply = doInternal(ctx, call);
  if (!reply.ok()) return reply.err;
  // The NoCache variants skip the read but still refresh the entry with the fresh body.
  if (cacheable) writeCache(file, reply.body);
  return std::move(reply.body);
}

Result<std::string> Client::Get(const Context& ctx, std::string_view path, const Params* params) {
  return cachedGet(ctx, path, params, {}, true);
}
Result<std::string> Client::GetWithHeaders(const Context& ctx, std::string_view path, const Params* params,
                                           const Headers& headers) {
  return cachedGet(ctx, path, params, headers, true);
}
Result<std::string> Client::GetNoCache(const Context& ctx, std::string_view path, const Params* params) {
  return cachedGet(ctx, path, params, {}, false);
}
Result<std::string> Client::GetWithHeadersNoCache(const Context& ctx, std::string_view path, const Params* params,
                                                  const Headers& headers) {
  return cachedGet(ctx, path, params, headers, false);
}

Reply Client::ProbeGet(const Context& ctx, std::string_view path) {
  Reply reply = doInternal(ctx, Call{"GET", path, nullptr, nullptr, nullptr, false});
  // The status and any error are kept; only the body is dropped.
  reply.body.clear();
  return reply;
}

// --- mutations: each is one pipeline call ---

Reply Client::Post(const Context& ctx, std::string_view path, const json::Value* body) {
  return doInternal(ctx, {"POST", path, nullptr, nullptr, body, false});
}
Reply Client::PostWithParams(const Context& ctx, std::string_view path, const Params* params, const json::Value* body) {
  return doInternal(ctx, {"POST", path, params, nullptr, body, false});
}
Reply Client::PostWithHeaders(const Context& ctx, std::string_view path, const json::Value* body,
                              const Headers& headers) {
  return doInternal(ctx, {"POST", path, nullptr, &headers, body, false});
}
Reply Client::PostWithParamsAndHeaders(const Context& ctx, std::string_view path, const Params* params,
                                       const json::Value* body, const Headers& headers) {
  return doInternal(ctx, {"POST", path, params, &headers, body, false});
}
Reply Client::PostQueryWithParams(const Context& ctx, std::string_view path, const Params* params,
                                  const json::Value* body) {
  return doInternal(ctx, {"POST", path, params, nullptr, body, true});
}
Reply Client::PostQueryWithParamsAndHeaders(const Context& ctx, std::string_view path, const Params* params,
                                            const json::Value* body, const Headers& headers) {
  return doInternal(ctx, {"POST", path, params, &headers, body, true});
}
Reply Client::Put(const Context& ctx, std::string_view path, const json::Value* body) {
  return doInternal(ctx, {"PUT", path, nullptr, nullptr, body, false});
}
Reply Client::PutWithParams(const Context& ctx, std::string_view path, const Params* params, const json::Value* body) {
  return doInternal(ctx, {"PUT", path, params, nullptr, body, false});
}
Reply Client::PutWithHeaders(const Context& ctx, std::string_view path, const json::Value* body,
                             const Headers& headers) {
  return doInternal(ctx, {"PUT", path, nullptr, &headers, body, false});
}
Reply Client::PutWithParamsAndHeaders(const Context& ctx, std::string_view path, const Params* params,
                                      const json::Value* body, const Headers& headers) {
  return doInternal(ctx, {"PUT", path, params, &headers, body, false});
}
Reply Client::Patch(const Context& ctx, std::string_view path, const json::Value* body) {
  return doInternal(ctx, {"PATCH", path, nullptr, nullptr, body, false});
}
Reply Client::PatchWithParams(const Context& ctx, std::string_view path, const Params* params,
                              const json::Value* body) {
  return doInternal(ctx, {"PATCH", path, params, nullptr, body, false});
}
Reply Client::PatchWithHeaders(const Context& ctx, std::string_view path, const json::Value* body,
                               const Headers& headers) {
  return doInternal(ctx, {"PATCH", path, nullptr, &headers, body, false});
}
Reply Client::PatchWithParamsAndHeaders(const Context& ctx, std::string_view path, const Params* params,
                                        const json::Value* body, const Headers& headers) {
  return doInternal(ctx, {"PATCH", path, params, &headers, body, false});
}
Reply Client::Delete(const Context& ctx, std::string_view path) {
  return doInternal(ctx, {"DELETE", path, nullptr, nullptr, nullptr, false});
}
Reply Client::DeleteWithParams(const Context& ctx, std::string_view path, const Params* params) {
  return doInternal(ctx, {"DELETE", path, params, nullptr, nullptr, false});
}
Reply Client::DeleteWithBody(const Context& ctx, std::string_view path, const json::Value* body) {
  return doInternal(ctx, {"DELETE", path, nullptr, nullptr, body, false});
}
Reply Client::DeleteWithParamsAndBody(const Context& ctx, std::string_view path, const Params* params,
                                      const json::Value* body) {
  return doInternal(ctx, {"DELETE", path, params, nullptr, body, false});
}
Reply Client::DeleteWithHeaders(const Context& ctx, std::string_view path, const Headers& headers) {
  return doInternal(ctx, {"DELETE", path, nullptr, &headers, nullptr, false});
}
Reply Client::DeleteWithParamsAndHeaders(const Context& ctx, std::string_view path, const Params* params,
                                         const Headers& headers) {
  return doInternal(ctx, {"DELETE", path, params, &headers, nullptr, false});
}
Reply Client::DeleteWithBodyAndHeaders(const Context& ctx, std::string_view path, const json::Value* body,
                                       const Headers& headers) {
  return doInternal(ctx, {"DELETE", path, nullptr, &headers, body, false});
}
Reply Client::DeleteWithParamsAndBodyAndHeaders(const Context& ctx, std::string_view path, const Params* params,
                                                const json::Value* body, const Headers& headers) {
  return doInternal(ctx, {"DELETE", path, params, &headers, body, false});
}

// --- the pipeline ---

Reply Client::doInternal(const Context& ctx, const Call& call) {
  // Query POSTs are left out because they only read, so they are really sent.
  if (!call.query && isMutation(call.method) && verifyShortCircuitActive(env_)) {
    return Reply{verifyEnvelope(call.method, call.path), 200, Error()};
  }
  if (Error e = rejectUnresolvedPathParams(call.path)) return Reply{"", 0, e};
  Prepared prepared;
  TransportRequest& req = prepared.request;
  req.method = std::string(call.method);
  req.url = BaseURL + std::string(call.path);
  std::shared_ptr<const std::string> encoded;
  // The body is encoded once, and the same text serves the dry run and every attempt.
  if (call.body) encoded = std::make_shared<const std::string>(json::write(*call.body, {false, true}));
  auto auth = authHeader(ctx);
  if (!auth) return Reply{"", 0, auth.error()};
  prepared.auth = *auth;
  // The dry run comes after the credential check, so placeholder errors still show. It also comes
  // before query assembly, because dryRun lists the params itself.
  if (DryRun) return dryRun(call, req.url, encoded.get(), prepared.auth);

  if (encoded) req.body = *encoded;
  if (encoded) setHeader(req.headers, "Content-Type", "application/json");
  if (call.params) req.url = withQuery(req.url, *call.params);
  if (!prepared.auth.empty()) setHeader(req.headers, "Authorization", prepared.auth);
  if (Config) {
    std::lock_guard<std::mutex> lock(configMu_);
    // Later calls to setHeader replace earlier ones. Configured headers therefore override
    // Content-Type and Authorization, and per-call headers override the configured ones.
    for (const auto& [k, v] : Config->Headers) setHeader(req.headers, k, v);
  }
  if (call.headers) {
    for (const auto& [k, v] : *call.headers) setHeader(req.headers, k, v);
  }
  if (auto binary = findHeader(req.headers, kBinaryResponseHeader); binary && text::equalFoldASCII(*binary, "true")) {
    // The binary marker only steers this client, so it is removed before the request is sent.
    removeHeader(req.headers, kBinaryResponseHeader);
    prepared.binaryAsked = true;
  }
  // Default values are used only when no configured or per-call header has set these names.
  if (!hasHeader(req.headers, "User-Agent")) setHeader(req.headers, "User-Agent", std::string(kUserAgent));
  if (!hasHeader(req.headers, "Accept")) {
    setHeader(req.headers, "Accept", prepared.binaryAsked ? "*/*" : "application/json");
  }
  return attempts(ctx, call, prepared);
}

Reply Client::attempts(const Context& ctx, const Call& call, const Prepared& prepared) {
  const std::vector<std::string> extraSecrets{prepared.auth};
  // Only failures show the path, so it is masked only for them.
  const auto maskedPath = [&] { return maskCredentialText(call.path, extraSecrets); };
  // A method that is not idempotent is never retried after a 5xx. It is also not resent after a
  // transport failure that may have reached the server.
  const bool sendOnce = !isIdempotent(call.method);
  Error lastErr;
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    if (limiter_) {
      // The pacing delay goes through the sleeper, so a cancelled context ends it with an error.
      if (Error e = wait(ctx, limiter_->Reserve())) return Reply{"", 0, e};
    }
    auto sent = send(ctx, prepared.request);
    if (!sent) {
      const Error& err = sent.error();
      // When the context has ended, its own error is returned instead of the transport error.
      if (Error ended = ctx.err()) return Reply{"", 0, ended};
      const auto* failure = err.as<TransportError>();
      if (!failure) return Reply{"", 0, err};  // the transport could not be set up
      if (failure->invalidRequest) return Reply{"", 0, Error::context("creating request", err)};
      if (failure->readingBody) return Reply{"", 0, Error::context("reading response", err)};
      Error masked = maskError(err, extraSecrets);
      lastErr = Error::wrap(fmt::format("{} {}: {}", call.method, maskedPath(), masked.message()), masked);
      // A POST or PATCH that may have reached the server is not sent twice.
      if (sendOnce && failure->requestSent) return Reply{"", 0, lastErr};
      // Transport failures of a request that may be resent are retried at once, with no back-off.
      continue;
    }
    TransportResponse& resp = *sent;
    const int status = static_cast<int>(resp.status);
    if (status < 400) {
      cliutil::OnSuccess(limiter_.get());
      // Any successful non-GET request, query POSTs included, empties the response cache.
      if (call.method != "GET") invalidateCache();
      const std::string contentType = findHeader(resp.headers, "Content-Type").value_or("");
      if (isBinaryResponseContentType(contentType))
        return Reply{binaryResponseEnvelope(contentType, resp.body), status, Error()};
      return Reply{sanitizeJSONResponse(std::move(resp.body)), status, Error()};
    }
    auto apiErr = std::make_shared<APIError>();
    apiErr->Method = std::string(call.method);
    apiErr->Path = maskedPath();
    apiErr->StatusCode = status;
    // Masked before the cut, so no part of a secret survives at the edge.
    apiErr->Body = errorBodyText(
        maskCredentialText(prepared.binaryAsked ? resp.body : sanitizeJSONResponse(resp.body), extraSecrets));
    Error err = Error::withDetail(apiErr->message(), apiErr);
    // A 429 is retried for every method, with the delay taken from Retry-After relative to now_.
    // The last attempt returns the error instead.
    if (attempt < kMaxAttempts && status == 429) {
      cliutil::OnRateLimit(limiter_.get());
      const Duration d = cliutil::RetryAfter(findHeader(resp.headers, "Retry-After").value_or(""), now_());
      printErr(fmt::format("rate limited, waiting {} (attempt {}/{}, rate adjusted to {:.1f} req/s)\n",
                           text::formatDuration(d), attempt, kMaxAttempts - 1, RateLimit()));
      if (Error e = wait(ctx, d)) return Reply{"", 0, e};
      continue;
    }
    if (attempt < kMaxAttempts && status >= 500 && !sendOnce) {
      // The waits are 1, 2 and 4 seconds after attempts 1, 2 and 3.
      const Duration d = std::chrono::seconds(1 << (attempt - 1));
      printErr(fmt::format("server error {}, retrying in {} (attempt {}/{})\n", status, text::formatDuration(d),
                           attempt, kMaxAttempts - 1));
      if (Error e = wait(ctx, d)) return Reply{"", 0, e};
      continue;
    }
    // Other 4xx answers, 5xx answers that may not be retried, and the final attempt return both
    // the status and the error.
    return Reply{"", status, err};
  }
  // Reached only when the last attempt failed in transport.
  return Reply{"", 0, lastErr};
}

Result<std::shared_ptr<Transport>> Client::transport() {
  std::lock_guard<std::mutex> lock(transportMu_);
  if (!transport_) {
    auto created = Transport::create(env_);
    // A failed creation is not stored, so the next call tries again.
    if (!created) return created.error();
    transport_ = *created;
  }
  return transport_;
}

// One exchange with its redirects, all of it within one time-out.
Result<TransportResponse> Client::send(const Context& ctx, TransportRequest request) {
  auto tr = transport();
  if (!tr) return tr.error();
  std::optional<SteadyClock::time_point> deadline;
  // One deadline covers the first request and all of its redirects.
  if (timeout_ > Duration::zero()) deadline = SteadyClock::now() + timeout_;
  const URLParts first = splitURL(request.url);
  const HeaderList firstHeaders = request.headers;
  const std::vector<std::string> firstHostOnly = firstHostOnlyHeaders();
  for (int requests = 1;; ++requests) {
    auto resp = (*tr)->perform(request, ctx, deadline);
    // An error, a non-redirect, or a redirect without a target is returned as it is. attempts
    // treats such a 3xx as a success.
    if (!resp || !isRedirect(resp->status) || resp->redirectURL.empty()) return resp;
    if (requests >= kMaxRedirectRequests) {
      auto detail = std::make_shared<TransportError>();
      // Marked as sent, so attempts does not resend a POST or PATCH.
      detail->requestSent = true;
      return Error::withDetail("stopped after 10 redirects", detail);
    }
    const long status = resp->status;
    request.url = resp->redirectURL;
    // A 303 always becomes GET, and a 301 or 302 turns POST into GET. A 307 or 308 keeps both the
    // method and the body.
    if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) request.method = "GET";
    if (status != 307 && status != 308) {
      request.body.reset();
      removeHeader(request.headers, "Content-Type");
    }
    const URLParts next = splitURL(request.url);
    // Compared against the first URL, not the previous one, so a redirect chain A→B→A gets the
    // credentials back on A.
    const bool sameHost = next.host == first.host && next.scheme == first.scheme;
    for (const std::string& name : firstHostOnly) {
      removeHeader(request.headers, name);
      if (!sameHost) continue;
      // Each hop first removes these headers and then restores the first request's values only on
      // the original scheme and host.
      if (auto value = findHeader(firstHeaders, name)) setHeader(request.headers, name, *value);
    }
  }
}

// Credentials, cookies and whatever the configuration adds (often a key of its
// own) are meant for the service's host only.
std::vector<std::string> Client::firstHostOnlyHeaders() {
  std::vector<std::string> names = {"Authorization", "Cookie"};
  if (Config) {
    std::lock_guard<std::mutex> lock(configMu_);
    // Every configured header name is included, whatever its value.
    for (const auto& [name, value] : Config->Headers) names.push_back(name);
  }
  return names;
}

Reply Client::dryRun(const Call& call, const std::string& url, const std::string* body, const std::string& auth) {
  const std::vector<std::string> extra{auth};
  std::string out = fmt::format("{} {}\n", call.method, maskCredentialText(url, extra));
  if (call.params) {
    char sep = '?';
    for (const auto& [k, v] : *call.params) {
      if (v.empty()) continue;
      // Params are listed in map order, with empty ones skipped and each value masked. They are
      // not escaped, and the URL's own query is not merged in.
      out += fmt::format("  {}{}={}\n", sep, k, maskCredentialText(v, extra));
      sep = '&';
    }
  }
  // A body that is not valid JSON is left out of the printout.
  if (body && json::valid(*body)) out += "  Body:\n" + indentedBody(*body) + "\n";
  if (!auth.empty()) out += fmt::format("  {}: {}\n", "Authorization", maskedTail(auth));
  out += "\n(dry run - no request sent)\n";
  printErr(out);
  // A dry run returns kDryRunBody with status 0 and no error.
  return Reply{std::string(kDryRunBody), 0, Error()};
}

}  // namespace vl::client
