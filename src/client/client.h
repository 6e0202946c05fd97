// The API client: every request to the service goes through one pipeline
// (verify short-circuit, path check, body encoding, credential check, dry run,
// retries, redirects, answer shaping) and GETs through the response cache.
//
// One Client may be used by several threads at once.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "client/masking.h"
#include "client/placeholder.h"
#include "client/transport.h"
#include "cliutil/ratelimit.h"
#include "cliutil/warnings.h"
#include "config/config.h"
#include "json/json.h"

namespace vl::client {

using Duration = std::chrono::nanoseconds;
// Query parameters. A call without a map sends the path's own query byte for
// byte; with a map (even an empty one) the query is rebuilt, sorted and escaped.
using Params = std::map<std::string, std::string>;
// Per-call headers; empty means none.
using Headers = std::map<std::string, std::string>;

inline constexpr std::string_view kUserAgent = "velmora-il-cli/1.0.0";
inline constexpr std::string_view kBinaryResponseHeader = "X-Ironleaf-Binary-Response";
// The body of every dry run.
inline constexpr std::string_view kDryRunBody = "{\"dry_run\": true}";

// A request answered with a status of 400 or more.
struct APIError : ErrorDetail {
  std::string Method;
  std::string Path;  // as the caller passed it, credentials masked
  int StatusCode = 0;
  std::string Body;  // masked, at most 4096 bytes and "..."
  // "%s %s returned HTTP %d: %s", its parts unescaped.
  std::string rawMessage() const;
  // rawMessage() with its C0 and C1 controls escaped, as every message that reaches
  // a terminal; the bidirectional controls and separators are left to the line
  // that shows it, since the message also goes into JSON output.
  std::string message() const;
};

// The answer of a mutation: the raw body, the HTTP status (0 when none came) and
// the error. An APIError comes with its status and no body.
struct [[nodiscard]] Reply {
  std::string body;
  int status = 0;
  Error err;
  bool ok() const { return !err; }
};

class Client {
 public:
  std::string BaseURL;                     // without trailing "/"
  std::shared_ptr<config::Config> Config;  // may be absent
  bool DryRun = false;
  bool NoCache = false;

  Client(std::shared_ptr<config::Config> cfg, Duration timeout, double rate);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Seams for tests: where retry and dry-run lines go (the run's warning writer,
  // which is the command's error stream), how waits are made (sleepContext) and
  // what time it is (the system clock).
  void setWarnings(cliutil::WarningWriter warnings);
  void setSleeper(std::function<Error(const Context&, Duration)> sleeper);
  void setClock(std::function<std::chrono::system_clock::time_point()> now);
  void setCacheDir(std::string dir);
  const std::string& cacheDir() const { return cacheDir_; }

  Result<std::string> Get(const Context& ctx, std::string_view path, const Params* params = nullptr);
  Result<std::string> GetWithHeaders(const Context& ctx, std::string_view path, const Params* params,
                                     const Headers& headers);
  Result<std::string> GetNoCache(const Context& ctx, std::string_view path, const Params* params = nullptr);
  Result<std::string> GetWithHeadersNoCache(const Context& ctx, std::string_view path, const Params* params,
                                            const Headers& headers);

  // Bodies: absent (nullptr) means no body; objects are written with sorted keys.
  Reply Post(const Context& ctx, std::string_view path, const json::Value* body);
  Reply PostWithParams(const Context& ctx, std::string_view path, const Params* params, const json::Value* body);
  Reply PostWithHeaders(const Context& ctx, std::string_view path, const json::Value* body, const Headers& headers);
  Reply PostWithParamsAndHeaders(const Context& ctx, std::string_view path, const Params* params,
                                 const json::Value* body, const Headers& headers);
  // Queries sent as POST: never answered by the verify short-circuit.
  Reply PostQueryWithParams(const Context& ctx, std::string_view path, const Params* params, const json::Value* body);
  Reply PostQueryWithParamsAndHeaders(const Context& ctx, std::string_view path, const Params* params,
                                      const json::Value* body, const Headers& headers);
  Reply Put(const Context& ctx, std::string_view path, const json::Value* body);
  Reply PutWithParams(const Context& ctx, std::string_view path, const Params* params, const json::Value* body);
  Reply PutWithHeaders(const Context& ctx, std::string_view path, const json::Value* body, const Headers& headers);
  Reply PutWithParamsAndHeaders(const Context& ctx, std::string_view path, const Params* params,
                                const json::Value* body, const Headers& headers);
  Reply Patch(const Context& ctx, std::string_view path, const json::Value* body);
  Reply PatchWithParams(const Context& ctx, std::string_view path, const Params* params, const json::Value* body);
  Reply PatchWithHeaders(const Context& ctx, std::string_view path, const json::Value* body, const Headers& headers);
  Reply PatchWithParamsAndHeaders(const Context& ctx, std::string_view path, const Params* params,
                                  const json::Value* body, const Headers& headers);
  Reply Delete(const Context& ctx, std::string_view path);
  Reply DeleteWithParams(const Context& ctx, std::string_view path, const Params* params);
  Reply DeleteWithBody(const Context& ctx, std::string_view path, const json::Value* body);
  Reply DeleteWithParamsAndBody(const Context& ctx, std::string_view path, const Params* params,
                                const json::Value* body);
  Reply DeleteWithHeaders(const Context& ctx, std::string_view path, const Headers& headers);
  Reply DeleteWithParamsAndHeaders(const Context& ctx, std::string_view path, const Params* params,
                                   const Headers& headers);
  Reply DeleteWithBodyAndHeaders(const Context& ctx, std::string_view path, const json::Value* body,
                                 const Headers& headers);
  Reply DeleteWithParamsAndBodyAndHeaders(const Context& ctx, std::string_view path, const Params* params,
                                          const json::Value* body, const Headers& headers);

  // One GET without parameters, headers or cache: the status and the error.
  Reply ProbeGet(const Context& ctx, std::string_view path);

  double RateLimit() const;
  const std::string& RequestBaseURL() const { return BaseURL; }
  // The time-out when one is set, else 60 seconds.
  Duration ConfiguredTimeout() const;

  // Credentials: the Authorization value (the placeholder error when it is one).
  Result<std::string> authHeader(const Context& ctx);
  Error validateCachedRequestAuth(const Context& ctx);
  std::string maskCredentialText(std::string_view text, const std::vector<std::string>& extra = {});
  Error maskError(const Error& err, const std::vector<std::string>& extra = {});

  // The response cache (one file per GET under cacheDir).
  bool responseCacheEnabled(bool binaryAsked) const;
  std::string cacheKey(std::string_view path, const Params* params);
  // The entry of a GET: cacheDir, its key and ".json".
  std::string cacheFile(std::string_view path, const Params* params);
  std::optional<std::string> readCache(const std::string& file);
  void writeCache(const std::string& file, std::string_view body);
  void invalidateCache();

 private:
  struct Call {
    std::string_view method;
    std::string_view path;
    const Params* params = nullptr;
    const Headers* headers = nullptr;
    const json::Value* body = nullptr;
    bool query = false;
  };
  struct Prepared;

  Reply doInternal(const Context& ctx, const Call& call);
  Result<std::string> cachedGet(const Context& ctx, std::string_view path, const Params* params, const Headers& headers,
                                bool readFromCache);
  Reply dryRun(const Call& call, const std::string& url, const std::string* body, const std::string& auth);
  Reply attempts(const Context& ctx, const Call& call, const Prepared& prepared);
  Result<TransportResponse> send(const Context& ctx, TransportRequest request);
  std::vector<std::string> firstHostOnlyHeaders();
  Result<std::shared_ptr<Transport>> transport();
  bool binaryAskedFor(const Headers& headers);
  std::vector<credentialMask> masks(const std::vector<std::string>& extra);
  void printErr(const std::string& text);
  Error wait(const Context& ctx, Duration d);

  Duration timeout_;
  cliutil::Env env_;  // the configuration's environment
  std::string cacheDir_;
  std::unique_ptr<cliutil::AdaptiveLimiter> limiter_;

  std::mutex configMu_;  // Config::AuthHeader fills AuthSource
  std::mutex transportMu_;
  std::shared_ptr<Transport> transport_;
  cliutil::WarningWriter warnings_;
  std::function<Error(const Context&, Duration)> sleeper_;
  std::function<std::chrono::system_clock::time_point()> now_;
};

// The client of one command: the configuration (whose environment it runs in),
// the --timeout value (zero: none) and the --rate-limit value (requests per
// second, 0: no limiter). Cannot fail.
std::unique_ptr<Client> New(std::shared_ptr<config::Config> cfg, Duration timeout, double rate);

// Answer shaping, exposed for tests and for callers that print bodies.
Error rejectUnresolvedPathParams(std::string_view path);
bool isBinaryResponseContentType(std::string_view contentType);
std::string sanitizeJSONResponse(std::string body);
std::string binaryResponseEnvelope(std::string_view contentType, std::string_view body);
std::string verifyEnvelope(std::string_view method, std::string_view path);

}  // namespace vl::client
