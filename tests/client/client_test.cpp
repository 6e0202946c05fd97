/*
 * Drives the client end to end against an in-process fake HTTP server. It covers how requests are
 * built (headers, queries, bodies), the verify short-circuit and dry-run modes that answer without
 * sending, and refusal of placeholder credentials. It also covers 429 and 5xx retries, redirects,
 * dropped connections, deadlines and cancellation, and how answers and errors are unwrapped and
 * masked. Each test queues canned answers with server.on or onHandler, calls through the fixture
 * with ctx, then checks what the server logged and what the client wrote to errOut or recorded in
 * waits. Where a test changes BaseURL or the credential after a request, it calls client.reset()
 * around that change before the next call.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "client/client_fixture.h"
#include "support/resetting_server.h"

namespace vl::client::testing {
namespace {

using testsupport::FakeResponse;
using testsupport::FakeServer;

// Keys go in as z then a, and the string holds <, & and >, so one body shows both key sorting and
// HTML-safe escaping in the encoded JSON.
json::Value objectBody() {
  return json::Value::object({{"z", json::Value::string("<a&b>")}, {"a", json::Value::number(int64_t{1})}});
}

// A plain GET carries Bearer auth built from the configured token, the fixed User-Agent and a JSON
// Accept, but no Content-Type since there is no body.
TEST_F(ClientTest, GetSendsStandardHeadersAndReturnsTheBody) {
  server.on("GET", "/v2/agent/a1", json(200, R"({"id":"a1"})"));
  auto body = c().Get(ctx, "/v2/agent/a1");
  ASSERT_TRUE(body.ok()) << body.error().message();
  EXPECT_EQ(*body, R"({"id":"a1"})");
  const auto req = server.requests().at(0);
  EXPECT_EQ(req.header("Authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(req.header("User-Agent"), "velmora-il-cli/1.0.0");
  EXPECT_EQ(req.header("Accept"), "application/json");
  EXPECT_FALSE(req.header("Content-Type"));
}

// Dot segments and an encoded slash are neither resolved nor decoded: the target the server logs
// is byte for byte the path given. Return values are discarded because only the sent target
// matters.
TEST_F(ClientTest, PathsGoOutVerbatim) {
  for (std::string path : {"/v2/a/../b", "/v2/./x", "/v2/x%2Fy"}) {
    (void)c().GetNoCache(ctx, path);
    EXPECT_EQ(server.requests().back().target, path);
  }
}

// With a parameter map, the path's own query is parsed and merged with the map (a=9 overrides
// a=1). Empty values such as e are dropped, keys are sorted and spaces become '+'. An empty map
// still triggers the rebuild, so b=2&a=1 comes out sorted; only a null map leaves the query
// untouched.
TEST_F(ClientTest, QueryIsRebuiltOnlyWithAParameterMap) {
  const Params params{{"c", "x y"}, {"a", "9"}, {"e", ""}};
  (void)c().GetNoCache(ctx, "/v2/items?b=2&a=1", &params);
  EXPECT_EQ(server.requests().back().target, "/v2/items?a=9&b=2&c=x+y");
  const Params none;
  (void)c().GetNoCache(ctx, "/v2/items?b=2&a=1", &none);
  EXPECT_EQ(server.requests().back().target, "/v2/items?a=1&b=2");
  (void)c().GetNoCache(ctx, "/v2/items?b=2&a=1");
  EXPECT_EQ(server.requests().back().target, "/v2/items?b=2&a=1");
}

// Header names match regardless of case. The configured Authorization replaces the Bearer default,
// and per-call headers replace both configured ones (X-TEAM over x-team) and defaults
// (user-agent).
TEST_F(ClientTest, ConfiguredAndPerCallHeadersReplaceEarlierOnes) {
  cfg->Headers = {{"authorization", "Token from-config"}, {"x-team", "config"}};
  (void)c().GetWithHeadersNoCache(ctx, "/h", nullptr, {{"X-TEAM", "call"}, {"user-agent", "mine"}});
  const auto req = server.requests().back();
  EXPECT_EQ(req.header("Authorization"), "Token from-config");
  EXPECT_EQ(req.header("X-Team"), "call");
  EXPECT_EQ(req.header("User-Agent"), "mine");
}

TEST_F(ClientTest, BinaryResponseHeaderIsConsumedOnlyWhenTrue) {
  (void)c().GetWithHeaders(ctx, "/b", nullptr, {{"x-ironleaf-binary-response", "TRUE"}});
  EXPECT_FALSE(server.requests().back().header("X-Ironleaf-Binary-Response"));
  EXPECT_EQ(server.requests().back().header("Accept"), "*/*");
  (void)c().GetWithHeaders(ctx, "/b", nullptr, {{"X-Ironleaf-Binary-Response", "yes"}});
  EXPECT_EQ(server.requests().back().header("X-Ironleaf-Binary-Response"), "yes");
  EXPECT_EQ(server.requests().back().header("Accept"), "application/json");
}

TEST_F(ClientTest, BodiesAreCompactSortedAndEscaped) {
  server.on("POST", "/v2/items", json(201, R"({"ok":true})"));
  const auto body = objectBody();
  Reply r = c().Post(ctx, "/v2/items", &body);
  ASSERT_TRUE(r.ok()) << r.err.message();
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.body, R"({"ok":true})");
  const auto req = server.requests().back();
  EXPECT_EQ(req.body, R"({"a":1,"z":"\u003ca\u0026b\u003e"})");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
}

// Each variant gets the same one-entry parameter map and must send its own method and append ?q=1.
// It includes a body only when one is passed, so the plain DELETE, which takes none, must send an
// empty body.
TEST_F(ClientTest, EveryMethodReachesTheServerWithItsBody) {
  const auto body = objectBody();
  const Params p{{"q", "1"}};
  struct Case {
    std::string method;
    std::function<Reply()> call;
    bool hasBody;
  } cases[] = {
      {"PUT", [&] { return c().PutWithParamsAndHeaders(ctx, "/m", &p, &body, {}); }, true},
      {"PATCH", [&] { return c().PatchWithParams(ctx, "/m", &p, &body); }, true},
      {"DELETE", [&] { return c().DeleteWithParams(ctx, "/m", &p); }, false},
      {"DELETE", [&] { return c().DeleteWithParamsAndBodyAndHeaders(ctx, "/m", &p, &body, {}); }, true},
      {"POST", [&] { return c().PostWithParamsAndHeaders(ctx, "/m", &p, &body, {}); }, true},
  };
  for (const auto& tc : cases) {
    // Registering the route per case lets each method reach /m, and requests().back() is then this
    // case's request.
    server.on(tc.method, "/m", json(200, "{}"));
    Reply r = tc.call();
    ASSERT_TRUE(r.ok()) << tc.method << ": " << r.err.message();
    const auto req = server.requests().back();
    EXPECT_EQ(req.method, tc.method);
    EXPECT_EQ(req.target, "/m?q=1");
    EXPECT_EQ(!req.body.empty(), tc.hasBody) << tc.method;
  }
}

// Only IRONLEAF_VERIFY set to exactly 1, without IRONLEAF_VERIFY_LIVE_HTTP, answers a DELETE with
// a synthetic 200 no-op body; the other cases fail. In no case is anything printed or sent.
TEST_F(ClientTest, VerifyModeAnswersMutationsWithoutSending) {
  struct Case {
    std::map<std::string, std::string> vars;
    bool shortCircuit;
  } cases[] = {
      {{{"IRONLEAF_VERIFY", "1"}}, true},
      {{{"IRONLEAF_VERIFY", "true"}}, false},
      {{{"IRONLEAF_VERIFY", "1"}, {"IRONLEAF_VERIFY_LIVE_HTTP", "1"}}, false},
  };
  cfg->VelmoraApiToken = "<your-token>";  // refused, unless the short-circuit answers first
  // DryRun is on so that any call reaching the dry-run printer would show up in errOut, which must
  // stay empty at the end.
  c().DryRun = true;
  for (const auto& tc : cases) {
    // Both variables are cleared first so each case sees only its own settings.
    env.erase("IRONLEAF_VERIFY");
    env.erase("IRONLEAF_VERIFY_LIVE_HTTP");
    for (const auto& [k, v] : tc.vars) env[k] = v;
    Reply r = c().DeleteWithParams(ctx, "/v2/agent/{agentId}", nullptr);
    if (tc.shortCircuit) {
      EXPECT_TRUE(r.ok());
      EXPECT_EQ(r.status, 200);
      // The synthetic body lists its keys sorted and keeps the unresolved {agentId} in the path,
      // so the short-circuit answers before path parameters are checked.
      EXPECT_EQ(r.body, R"({"__il_verify_synthetic__":true,"method":"DELETE","path":"/v2/agent/{agentId}",)"
                        R"("reason":"verify_short_circuit","status":"noop"})");
    } else {
      EXPECT_FALSE(r.ok());
    }
  }
  // With the short-circuit active, a query-style POST and a GET are not answered by it and still
  // fail.
  env["IRONLEAF_VERIFY"] = "1";
  env.erase("IRONLEAF_VERIFY_LIVE_HTTP");
  EXPECT_FALSE(c().PostQueryWithParams(ctx, "/q", nullptr, nullptr).ok());
  EXPECT_FALSE(c().Get(ctx, "/g").ok());
  EXPECT_TRUE(errOut.str().empty());
  EXPECT_TRUE(server.requests().empty());
}

// Names that start with a letter or underscore count as parameters, and the first such name in the
// path is reported. {1a} is skipped, so /{1a}/{b} reports b. The check runs before the dry-run
// printer, since errOut stays empty.
TEST_F(ClientTest, UnresolvedPathParametersFailBeforeAnythingHappens) {
  c().DryRun = true;
  for (auto [path, name] : {std::pair{"/v2/agent/{agentId}/x", "agentId"}, {"/v2/{_a1}", "_a1"}, {"/{1a}/{b}", "b"}}) {
    Reply r = c().DeleteWithParams(ctx, path, nullptr);
    EXPECT_EQ(r.err.message(), std::string("unresolved path parameter {") + name + "}");
  }
  EXPECT_TRUE(errOut.str().empty());
  // Empty braces, names that start with a digit or hold a dash, and an unclosed brace are not
  // treated as parameters and pass the check.
  for (std::string path : {"/v2/{}", "/v2/{1a}", "/v2/{a-b}/{", "/v2/x{"}) {
    EXPECT_TRUE(rejectUnresolvedPathParams(path).ok()) << path;
  }
}

// The first GET succeeds with the real token and passes a parameter map through the caching Get.
// After switching to a placeholder, the same GET must fail rather than be answered from what that
// first call stored.
TEST_F(ClientTest, PlaceholderCredentialIsRefusedBeforeSendingOrServingTheCache) {
  const Params params;
  server.on("GET", "/g", json(200, "{}"));
  ASSERT_TRUE(c().Get(ctx, "/g", &params).ok());
  client.reset();
  cfg->VelmoraApiToken = "<YOUR_API_KEY>";
  auto got = c().Get(ctx, "/g", &params);
  ASSERT_FALSE(got.ok());
  EXPECT_TRUE(got.error().is(ErrAuthPlaceholderCredential()));
  // The message names cfg->Path as the place the placeholder came from and tells how to set a real
  // token.
  EXPECT_EQ(got.error().message(), "auth placeholder credential configured in " + cfg->Path +
                                       "; set a real token with: export VELMORA_API_TOKEN=<your-token> or "
                                       "velmora-il-cli auth set-token <token>");
  EXPECT_TRUE(c().Post(ctx, "/p", nullptr).err.is(ErrAuthPlaceholderCredential()));
  // Only the first GET reached the server; neither refused call was sent.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ClientTest, DryRunPrintsTheMaskedRequestAndSendsNothing) {
  cfg->Headers = {{"X-Hidden", "not shown"}};
  c().DryRun = true;
  const Params params{{"b", "two words"}, {"a", kToken}, {"skip", ""}};
  const auto body = json::Value::object({{"n", json::Value::object({{"k", json::Value::string("<v>")}})}});
  Reply r = c().PostWithParams(ctx, "/v2/x", &params, &body);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.body, "{\"dry_run\": true}");
  EXPECT_EQ(errOut.str(), "POST " + server.url() +
                              "/v2/x\n"
                              "  ?a=****3a9c\n"
                              "  &b=two words\n"
                              "  Body:\n"
                              "  {\n"
                              "    \"n\": {\n"
                              "      \"k\": \"\\u003cv\\u003e\"\n"
                              "    }\n"
                              "  }\n"
                              "  Authorization: ****3a9c\n"
                              "\n(dry run - no request sent)\n");
  EXPECT_TRUE(server.requests().empty());
}

// Every answer is 429 with Retry-After: 2, so each retry waits 2s and the printed rate halves each
// time: 2.0, 1.0, then 0.5 req/s. Three retries make four requests, and the last 429 comes back as
// an APIError whose message holds the method, path, status and body.
TEST_F(ClientTest, RateLimitedRequestsWaitAsToldThenFail) {
  FakeResponse limited = json(429, R"({"error":"slow down"})");
  limited.headers = {{"Retry-After", "2"}};
  server.on("GET", "/r", limited);
  auto got = c(std::chrono::seconds(5), 4).GetNoCache(ctx, "/r");
  ASSERT_FALSE(got.ok());
  const auto* api = got.error().as<APIError>();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->StatusCode, 429);
  EXPECT_EQ(got.error().message(), R"(GET /r returned HTTP 429: {"error":"slow down"})");
  EXPECT_EQ(errOut.str(),
            "rate limited, waiting 2s (attempt 1/3, rate adjusted to 2.0 req/s)\n"
            "rate limited, waiting 2s (attempt 2/3, rate adjusted to 1.0 req/s)\n"
            "rate limited, waiting 2s (attempt 3/3, rate adjusted to 0.5 req/s)\n");
  EXPECT_EQ(server.count("GET", "/r"), 4u);
}

// Retry-After may give delay seconds or an HTTP date. A date is turned into a wait against the
// client's own clock, here 30 seconds behind it. A missing or unparsable header falls back to 5
// seconds.
TEST_F(ClientTest, RetryAfterFormsSetTheWait) {
  // Sun, 06 Nov 1994 08:49:37 GMT, as the client's clock sees it 30 seconds earlier.
  const auto date = std::chrono::system_clock::from_time_t(784111777);
  // Pinning the clock makes the date case give exactly 30 seconds.
  c().setClock([&] { return date - std::chrono::seconds(30); });
  struct Case {
    std::optional<std::string> header;
    Duration wait;
  } cases[] = {
      {"7", std::chrono::seconds(7)},
      {std::nullopt, std::chrono::seconds(5)},
      {"Sun, 06 Nov 1994 08:49:37 GMT", std::chrono::seconds(30)},
      {"soon", std::chrono::seconds(5)},
  };
  for (const auto& tc : cases) {
    FakeResponse limited = json(429, "{}");
    if (tc.header) limited.headers = {{"Retry-After", *tc.header}};
    // A 429 followed by a 200 means exactly one wait per case, so waits must hold just that one
    // value.
    server.on("GET", "/ra", {limited, json(200, "{}")});
    waits.clear();
    ASSERT_TRUE(c().GetNoCache(ctx, "/ra").ok());
    EXPECT_EQ(waits, std::vector<Duration>{tc.wait}) << tc.header.value_or("(none)");
  }
}

TEST_F(ClientTest, RateLimitLineShowsZeroWithoutALimiterAndRetriesPost) {
  FakeResponse limited = json(429, "{}");
  server.on("POST", "/p", {limited, json(200, R"({"done":1})")});
  Reply r = c().Post(ctx, "/p", nullptr);
  ASSERT_TRUE(r.ok()) << r.err.message();
  EXPECT_EQ(r.body, R"({"done":1})");
  EXPECT_EQ(errOut.str(), "rate limited, waiting 5s (attempt 1/3, rate adjusted to 0.0 req/s)\n");
}

// A 503 followed by a 200 costs one retry after 1s. A PUT that keeps failing waits 1, 2, then 4
// seconds, gives up after four requests and returns the last status and body in its error.
TEST_F(ClientTest, ServerErrorsBackOffOneTwoFourSeconds) {
  server.on("GET", "/s", {json(503, "{}"), json(200, R"({"ok":1})")});
  auto got = c().GetNoCache(ctx, "/s");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, R"({"ok":1})");
  EXPECT_EQ(errOut.str(), "server error 503, retrying in 1s (attempt 1/3)\n");

  errOut.str("");
  waits.clear();
  server.on("PUT", "/s", json(500, "boom"));
  Reply r = c().Put(ctx, "/s", nullptr);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.err.message(), "PUT /s returned HTTP 500: boom");
  EXPECT_EQ(waits, (std::vector<Duration>{std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)}));
  EXPECT_EQ(server.count("PUT", "/s"), 4u);
}

// A 5xx answer to POST or PATCH is returned as is, with no retry and no log line, even though a
// 200 is queued behind it.
TEST_F(ClientTest, PostAndPatchAreNotRepeatedAfterAServerError) {
  for (const char* method : {"POST", "PATCH"}) {
    server.on(method, "/s", {json(502, "bad gateway"), json(200, "{}")});
    Reply r = std::string_view(method) == "POST" ? c().Post(ctx, "/s", nullptr) : c().Patch(ctx, "/s", nullptr);
    EXPECT_EQ(r.status, 502) << method;
    EXPECT_EQ(server.count(method, "/s"), 1u) << method;
  }
  EXPECT_TRUE(errOut.str().empty());
}

// A 4xx other than 429 is not retried. The reply body is empty, and the server's body appears only
// in the error message.
TEST_F(ClientTest, OtherClientErrorsReturnAtOnce) {
  server.on("DELETE", "/d", json(404, R"({"message":"gone"})"));
  Reply r = c().Delete(ctx, "/d");
  EXPECT_EQ(r.status, 404);
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(r.err.message(), R"(DELETE /d returned HTTP 404: {"message":"gone"})");
  EXPECT_EQ(server.count("DELETE", "/d"), 1u);
}

// The base URL points at an unused local port, so every attempt is refused. Both GET and POST end
// with status 0 and a TransportError of kind Refused whose dial tcp ... connection refused message
// names the method and path. No wait is recorded and nothing is logged.
TEST_F(ClientTest, RefusedConnectionsAreRetriedSilentlyAndNamed) {
  cfg->BaseURL = "http://127.0.0.1:" + std::to_string(FakeServer::unusedPort());
  for (bool post : {false, true}) {
    // GetNoCache returns a value-or-error, so its error is wrapped into a Reply to check both
    // methods the same way.
    Reply r = post ? c().Post(ctx, "/v2/x", nullptr) : Reply{"", 0, c().GetNoCache(ctx, "/v2/x").error()};
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.message().find(std::string(post ? "POST" : "GET") + " /v2/x: dial tcp 127.0.0.1:"),
              std::string::npos)
        << r.err.message();
    EXPECT_NE(r.err.message().find("connection refused"), std::string::npos);
    const auto* failure = r.err.as<TransportError>();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->kind, TransportKind::Refused);
  }
  EXPECT_TRUE(waits.empty());
  EXPECT_TRUE(errOut.str().empty());
}

// Requests that cannot be formed fail locally. A space in the path fails while creating the
// request, a CR LF in a header value is rejected as an invalid field value, and a non-HTTP scheme
// is rejected by name. The server sees none of them.
TEST_F(ClientTest, UnsendableRequestsFailWithoutReachingTheServer) {
  auto malformed = c().GetNoCache(ctx, "/v2/a b");
  EXPECT_EQ(malformed.error().message().rfind("creating request: ", 0), 0u) << malformed.error().message();
  auto header = c().GetWithHeadersNoCache(ctx, "/v2/x", nullptr, {{"X-Injected", "a\r\nX-Evil: 1"}});
  EXPECT_EQ(header.error().message(), "GET /v2/x: net/http: invalid header field value for \"X-Injected\"");
  client.reset();
  cfg->BaseURL = "ftp://127.0.0.1";
  EXPECT_EQ(c().GetNoCache(ctx, "/v2/x").error().message(), "GET /v2/x: unsupported protocol scheme \"ftp\"");
  EXPECT_TRUE(server.requests().empty());
}

// The guard prefixes )]}' then {}&& then for(;;); then while(1); are stripped with the whitespace
// after them, as is a leading UTF-8 byte order mark, even when a mark and a prefix both appear.
// Leading whitespace with no prefix, and non-JSON text, come back unchanged.
TEST_F(ClientTest, AnswersAreUnwrappedFromGuardsAndByteOrderMarks) {
  struct Case {
    std::string raw, want;
  } cases[] = {
      {")]}'\n  \t{\"a\":1}", "{\"a\":1}"},
      {")]}'{\"a\":1}", "{\"a\":1}"},
      {"{}&& [1]", "[1]"},
      {"for(;;);\r\n[2]", "[2]"},
      {"while(1);{}", "{}"},
      {"\xEF\xBB\xBF{\"b\":2}", "{\"b\":2}"},
      {"\xEF\xBB\xBF)]}'\n{}", "{}"},
      {"   {\"kept\":true}", "   {\"kept\":true}"},
      {"not json at all", "not json at all"},
  };
  for (const auto& tc : cases) {
    server.on("GET", "/j", json(200, tc.raw));
    auto got = c().GetNoCache(ctx, "/j");
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got, tc.want);
  }
}

TEST_F(ClientTest, NonTextAnswersComeBackInTheBinaryEnvelope) {
  struct Case {
    std::string contentType;
    bool binary;
  } cases[] = {
      {"image/png", true},
      {" IMAGE/PNG ; charset=x", true},
      {"application/pdf", true},
      {"application/octet-stream", true},
      {"application/problem+json", false},
      {"text/csv", false},
      {"application/json; charset=utf-8", false},
      {"*/*", false},
      {"", false},
      {"application/atom+xml", false},
      {"application/graphql", false},
  };
  for (const auto& tc : cases) {
    // The five-byte body holds a NUL, so the raw cases also show that bytes after a zero come
    // through intact; iVBORwA= is the base64 of those five bytes.
    FakeResponse r = json(200, std::string("\x89PNG\0", 5));
    r.contentType = tc.contentType;
    server.on("GET", "/f", r);
    auto got = c().GetNoCache(ctx, "/f");
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(isBinaryResponseContentType(tc.contentType), tc.binary) << tc.contentType;
    if (tc.binary) {
      // The expected content_type drops only the leading spaces, which the header loses in
      // transit; the rest, parameters included, stays as sent.
      const std::string received = tc.contentType.substr(tc.contentType.find_first_not_of(' '));
      EXPECT_EQ(*got, R"({"_il_binary":true,"content_type":)" + json::quote(received) +
                          R"(,"encoding":"base64","bytes":5,"data":"iVBORwA="})");
    } else {
      EXPECT_EQ(*got, std::string("\x89PNG\0", 5));
    }
  }
}

// Masking comes before the 4096-byte cut. The token at offset 4090 becomes ****3a9c, which would
// end at 4098, so the cut keeps 4090 x's plus ****3a and appends .... No tok- text of the raw
// token survives.
TEST_F(ClientTest, LongErrorBodiesAreMaskedThenCut) {
  std::string body(4090, 'x');
  body += kToken;  // straddles the 4096-byte cut
  body += std::string(900, 'y');
  server.on("GET", "/e", json(400, body));
  auto got = c().GetNoCache(ctx, "/e");
  const auto* api = got.error().as<APIError>();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(api->Body, std::string(4090, 'x') + "****3a...");
  EXPECT_EQ(got.error().message().find("tok-"), std::string::npos);

  // Here the cut at 4096 falls after the first byte of the two-byte é, so the whole character is
  // dropped and 4095 a's plus ... remain.
  std::string utf8(4095, 'a');
  utf8 += "\xC3\xA9tail";  // a two-byte character cut in half
  server.on("GET", "/u", json(500, utf8 + std::string(1000, 'z')));
  auto cut = c().GetNoCache(ctx, "/u");
  ASSERT_NE(cut.error().as<APIError>(), nullptr);
  EXPECT_EQ(cut.error().as<APIError>()->Body, std::string(4095, 'a') + "...");
}

// The token appears in the path and, after Bearer, in the echoed body. Both are masked in the
// message and in APIError::Path, and the whole Bearer value collapses to a single ****3a9c.
TEST_F(ClientTest, CredentialsAreMaskedInEveryReturnedText) {
  server.on("GET", std::string("/v2/key/") + kToken, json(401, std::string(R"({"echo":"Bearer )") + kToken + "\"}"));
  auto got = c().GetNoCache(ctx, std::string("/v2/key/") + kToken);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), R"(GET /v2/key/****3a9c returned HTTP 401: {"echo":"****3a9c"})");
  EXPECT_EQ(got.error().as<APIError>()->Path, "/v2/key/****3a9c");

  // A refused connection to a URL with the token in its query must not leak it, neither in the
  // error nor in errOut.
  cfg->BaseURL = "http://127.0.0.1:" + std::to_string(FakeServer::unusedPort());
  client.reset();
  const auto refused = c().GetNoCache(ctx, std::string("/v2/q?token=") + kToken);
  EXPECT_EQ(refused.error().message().find(kToken), std::string::npos) << refused.error().message();
  EXPECT_EQ(errOut.str().find(kToken), std::string::npos);
}

// Besides the raw token, its query-escaped form (space as +, slash as %2F) and its path-escaped
// form (%20) are masked too, each keeping the raw token's last four bytes. A token of only four
// bytes is masked to **** with no tail.
TEST_F(ClientTest, SpacedAndEscapedTokensAreMaskedToo) {
  cfg->VelmoraApiToken = "my secret/token";
  const std::string text = c().maskCredentialText("q=my+secret%2Ftoken p=my%20secret%2Ftoken raw=my secret/token");
  EXPECT_EQ(text, "q=****oken p=****oken raw=****oken");
  cfg->VelmoraApiToken = "abcd";
  EXPECT_EQ(c().maskCredentialText("id abcd"), "id ****");
}

// A redirect to another host drops Authorization, configured headers and Cookie but keeps other
// per-call headers such as X-Trace. When a second redirect returns to the first host, all of them
// are sent again.
TEST_F(ClientTest, RedirectsKeepCredentialsAndConfiguredHeadersOnlyOnTheFirstHost) {
  cfg->Headers = {{"X-Api-Key", "config-key"}};
  FakeServer other;
  server.onHandler("GET", "/start", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", other.url() + "/hop");
  });
  other.onHandler("GET", "/hop", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 307;
    res.set_header("Location", server.url() + "/back");
  });
  server.on("GET", "/back", json(200, R"({"home":true})"));
  auto got = c().GetWithHeadersNoCache(ctx, "/start", nullptr, {{"Cookie", "session=s1"}, {"X-Trace", "t"}});
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(*got, R"({"home":true})");
  const testsupport::LoggedRequest hop = other.requests().at(0);
  for (const char* name : {"Authorization", "X-Api-Key", "Cookie"}) EXPECT_FALSE(hop.header(name)) << name;
  EXPECT_EQ(hop.header("X-Trace"), "t");
  const testsupport::LoggedRequest back = server.requests().back();
  EXPECT_EQ(back.path, "/back");
  EXPECT_EQ(back.header("Authorization"), std::string("Bearer ") + kToken);
  EXPECT_EQ(back.header("X-Api-Key"), "config-key");
  EXPECT_EQ(back.header("Cookie"), "session=s1");
  client.reset();  // closes its connection to `other`, which then stops at once
}

// With no token set, the configured Authorization header is what gets sent, and a relative
// Location stays on the same host, so the header survives the redirect.
TEST_F(ClientTest, SameHostRedirectsKeepAConfiguredAuthorization) {
  cfg->VelmoraApiToken.clear();
  cfg->Headers["Authorization"] = "Custom abc123";
  server.onHandler("GET", "/start", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/end");
  });
  server.on("GET", "/end", json(200, "{}"));
  ASSERT_TRUE(c().GetNoCache(ctx, "/start").ok());
  EXPECT_EQ(server.requests().back().path, "/end");
  EXPECT_EQ(server.requests().back().header("Authorization"), std::string("Custom abc123"));
}

// Following HTTP rules, a 303 turns the POST into a bodyless GET, while a 307 repeats the POST
// with the same body.
TEST_F(ClientTest, RedirectsChangeMethodAndBodyAsHttpDoes) {
  const auto body = objectBody();
  server.onHandler("POST", "/see-other", [](const httplib::Request&, httplib::Response& res) {
    res.status = 303;
    res.set_header("Location", "/result");
  });
  server.onHandler("POST", "/temporary", [](const httplib::Request&, httplib::Response& res) {
    res.status = 307;
    res.set_header("Location", "/result");
  });
  server.on("GET", "/result", json(200, "{}"));
  server.on("POST", "/result", json(200, "{}"));
  ASSERT_TRUE(c().Post(ctx, "/see-other", &body).ok());
  EXPECT_EQ(server.requests().back().method, "GET");
  EXPECT_TRUE(server.requests().back().body.empty());
  ASSERT_TRUE(c().Post(ctx, "/temporary", &body).ok());
  EXPECT_EQ(server.requests().back().method, "POST");
  EXPECT_EQ(server.requests().back().body, R"({"a":1,"z":"\u003ca\u0026b\u003e"})");
}

// The redirect-limit error is retried like other GET failures, so the loop runs through all four
// attempts.
TEST_F(ClientTest, EndlessRedirectsStopAfterTen) {
  server.onHandler("GET", "/loop", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/loop");
  });
  auto got = c().GetNoCache(ctx, "/loop");
  EXPECT_EQ(got.error().message(), "GET /loop: stopped after 10 redirects");
  EXPECT_EQ(server.count("GET", "/loop"), 40u);  // ten per attempt
}

// A kept-alive connection that the service resets or closes after reading a
// request on it: a POST or PATCH goes out once and fails; the other methods are
// sent again on a fresh connection and succeed.
TEST_F(ClientTest, OnlyRepeatableRequestsAreSentAgainOverADroppedConnection) {
  using testsupport::Drop;
  // Each case gives the method, whether a body is sent, how the server drops the reused
  // connection, and whether the request must reach the server only once.
  struct Case {
    std::string method;
    bool withBody;
    Drop drop;
    bool sentOnce;
  };
  const Case cases[] = {
      {"POST", true, Drop::Reset, true},     {"POST", true, Drop::Close, true},  {"POST", false, Drop::Reset, true},
      {"PATCH", true, Drop::Reset, true},    {"PATCH", true, Drop::Close, true}, {"PUT", true, Drop::Reset, false},
      {"DELETE", false, Drop::Reset, false}, {"GET", false, Drop::Reset, false}, {"GET", false, Drop::Close, false},
  };
  const json::Value body = objectBody();
  for (const Case& t : cases) {
    const std::string label =
        t.method + (t.withBody ? " with a body" : " without a body") + (t.drop == Drop::Reset ? ", reset" : ", closed");
    // A fresh server and client per case keep the warm-up connection the only one there is to
    // reuse.
    testsupport::ResettingServer resetting(t.drop);
    resetting.on("GET", "/warm", 200, "{}");
    resetting.on(t.method, "/x", 200, R"({"ok":true})");
    client.reset();
    cfg->BaseURL = resetting.url();
    ASSERT_TRUE(c().GetNoCache(ctx, "/warm").ok()) << label;  // opens the connection that is reused next
    Reply r;
    if (t.method == "GET") {
      auto got = c().GetNoCache(ctx, "/x");
      // A successful GetNoCache is given status 200 here so it compares like the Reply-returning
      // methods.
      r = got ? Reply{*got, 200, Error()} : Reply{"", 0, got.error()};
    } else if (t.method == "POST") {
      r = c().Post(ctx, "/x", t.withBody ? &body : nullptr);
    } else if (t.method == "PATCH") {
      r = c().Patch(ctx, "/x", &body);
    } else if (t.method == "PUT") {
      r = c().Put(ctx, "/x", &body);
    } else {
      r = c().Delete(ctx, "/x");
    }
    // Repeatable methods go out a second time on a new connection and succeed. POST and PATCH,
    // with or without a body, do not, and fail with a read error whose TransportError marks the
    // request as already sent.
    EXPECT_EQ(resetting.count(t.method, "/x"), t.sentOnce ? 1u : 2u) << label;
    if (t.sentOnce) {
      EXPECT_EQ(r.status, 0) << label;
      EXPECT_EQ(r.err.message().rfind(t.method + " /x: read tcp 127.0.0.1:", 0), 0u)
          << label << ": " << r.err.message();
      EXPECT_NE(r.err.message().find("connection lost after the request was sent"), std::string::npos) << label;
      const auto* failure = r.err.as<TransportError>();
      EXPECT_TRUE(failure && failure->requestSent) << label;
    } else {
      EXPECT_TRUE(r.ok()) << label << ": " << r.err.message();
      EXPECT_EQ(r.body, R"({"ok":true})") << label;
    }
  }
  EXPECT_TRUE(errOut.str().empty());
}

// Every request on the wire is one of the four attempts, libcurl's own resend over
// a dead kept-alive connection included. Against a service that answers 500 on a
// fresh connection and resets a reused one, a repeatable request alternates reset
// and 500 and stops at four; a PATCH goes out once.
TEST_F(ClientTest, ResendsOverDroppedConnectionsCountAsAttempts) {
  // dropped records, for each request to /x in wire order, whether the server dropped it; waits
  // lists the back-off waits the client asked for.
  struct Case {
    std::string method;
    std::vector<bool> dropped;  // of each request on the wire, in order
    int status;
    std::string err;
    std::vector<Duration> waits;
  };
  // Attempt 1 goes over the reused warm-up connection and is dropped, then is resent at once on a
  // fresh connection as attempt 2. Attempt 2 gets a 500 and waits 2s. Attempt 3 reuses the
  // connection and is dropped, and attempt 4 gets the final 500. That makes one 2s wait, logged as
  // attempt 2/3.
  const std::vector<bool> fourAttempts{true, false, true, false};
  const std::vector<Duration> oneWait{std::chrono::seconds(2)};
  // The PATCH goes out once, is dropped and fails with the connection-lost error, with no wait and
  // no log line.
  const Case cases[] = {
      {"GET", fourAttempts, 500, "GET /x returned HTTP 500: {}", oneWait},
      {"PUT", fourAttempts, 500, "PUT /x returned HTTP 500: {}", oneWait},
      {"DELETE", fourAttempts, 500, "DELETE /x returned HTTP 500: {}", oneWait},
      {"PATCH", {true}, 0, "connection lost after the request was sent", {}},
  };
  const json::Value body = objectBody();
  for (const Case& t : cases) {
    testsupport::ResettingServer resetting;
    resetting.on("GET", "/warm", 200, "{}");
    resetting.on(t.method, "/x", 500, "{}");
    client.reset();
    errOut.str("");
    waits.clear();
    cfg->BaseURL = resetting.url();
    ASSERT_TRUE(c().GetNoCache(ctx, "/warm").ok()) << t.method;  // opens the connection that is reused next
    Reply r;
    if (t.method == "GET") {
      auto got = c().GetNoCache(ctx, "/x");
      r = got ? Reply{*got, 200, Error()} : Reply{"", 0, got.error()};
      // The HTTP status is copied from an APIError so the GET case compares like the
      // Reply-returning methods.
      if (auto* api = r.err.as<APIError>()) r.status = api->StatusCode;
    } else if (t.method == "PUT") {
      r = c().Put(ctx, "/x", &body);
    } else if (t.method == "DELETE") {
      r = c().Delete(ctx, "/x");
    } else {
      r = c().Patch(ctx, "/x", &body);
    }
    std::vector<bool> dropped;
    for (const auto& request : resetting.requests()) {
      if (request.path == "/x") dropped.push_back(request.dropped);
    }
    EXPECT_EQ(dropped, t.dropped) << t.method;
    EXPECT_EQ(r.status, t.status) << t.method;
    EXPECT_NE(r.err.message().find(t.err), std::string::npos) << t.method << ": " << r.err.message();
    EXPECT_EQ(waits, t.waits) << t.method;
    EXPECT_EQ(errOut.str(), t.waits.empty() ? "" : "server error 500, retrying in 2s (attempt 2/3)\n") << t.method;
  }
}

// With a 150 ms timeout against a 5 s server delay, the POST fails with an i/o timeout well within
// a second and is sent once. For the GET, the context's 200 ms deadline is what the error reports,
// as ErrDeadlineExceeded.
TEST_F(ClientTest, TimeOutsEndWithinTheTimeOut) {
  FakeResponse slow = json(200, "{}");
  slow.delay = std::chrono::seconds(5);
  server.on("POST", "/slow", slow);
  server.on("GET", "/slow", slow);
  const auto timeout = std::chrono::milliseconds(150);
  auto start = SteadyClock::now();
  Reply r = c(timeout).Post(ctx, "/slow", nullptr);
  EXPECT_LT(SteadyClock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_NE(r.err.message().find("POST /slow: "), std::string::npos) << r.err.message();
  EXPECT_NE(r.err.message().find("i/o timeout"), std::string::npos);
  EXPECT_EQ(server.count("POST", "/slow"), 1u);  // may have reached the server: not repeated

  start = SteadyClock::now();
  auto got = c(timeout).GetNoCache(ctx.withTimeout(std::chrono::milliseconds(200)), "/slow");
  EXPECT_LT(SteadyClock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_TRUE(got.error().is(ErrDeadlineExceeded())) << got.error().message();
}

// The slow POST runs past the bounded context's 1 s deadline. Later calls with the same context,
// GET included, then fail with ErrDeadlineExceeded without sending, so the server logs only the
// first request.
TEST_F(ClientTest, NoRequestStartsAfterTheDeadline) {
  FakeResponse slow = json(200, "{}");
  slow.delay = std::chrono::seconds(5);
  server.on("POST", "/slow", slow);
  for (const char* method : {"GET", "POST", "PATCH"}) server.on(method, "/next", json(200, "{}"));
  const json::Value body = objectBody();
  const Context bounded = ctx.withTimeout(std::chrono::milliseconds(1000));
  Reply first = c().Post(bounded, "/slow", &body);
  EXPECT_TRUE(first.err.is(ErrDeadlineExceeded())) << first.err.message();

  EXPECT_TRUE(c().GetNoCache(bounded, "/next").error().is(ErrDeadlineExceeded()));
  EXPECT_TRUE(c().Post(bounded, "/next", &body).err.is(ErrDeadlineExceeded()));
  EXPECT_TRUE(c().Patch(bounded, "/next", &body).err.is(ErrDeadlineExceeded()));
  EXPECT_EQ(server.count("POST", "/slow"), 1u);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(errOut.str().empty());
}

// Another thread cancels the context 100 ms in, ending the 5 s request early with ErrCanceled. The
// thread is joined before checking so it cannot outlive the locals it captures.
TEST_F(ClientTest, CancelledContextEndsTheRequestAtOnce) {
  FakeResponse slow = json(200, "{}");
  slow.delay = std::chrono::seconds(5);
  server.on("GET", "/slow", slow);
  Context cancellable = ctx.withCancel();
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancellable.cancel();
  });
  const auto start = SteadyClock::now();
  auto got = c().GetNoCache(cancellable, "/slow");
  canceller.join();
  EXPECT_LT(SteadyClock::now() - start, std::chrono::milliseconds(2000));
  EXPECT_TRUE(got.error().is(ErrCanceled()));
}

// The server closes the connection after 1000 of 100000 body bytes. This is reported as a reading
// error and, even for a GET, the request is not repeated.
TEST_F(ClientTest, AServerThatClosesMidBodyIsAReadError) {
  FakeResponse broken = json(200, std::string(100000, 'a'));
  broken.closeAfterBytes = 1000;
  server.on("GET", "/broken", broken);
  auto got = c().GetNoCache(ctx, "/broken");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message().rfind("reading response: ", 0), 0u) << got.error().message();
  EXPECT_EQ(server.count("GET", "/broken"), 1u);
}

// libcurl's limit is on one header line: just under it passes, past it the answer is refused.
TEST_F(ClientTest, HeadersPastTheLimitAreNamedSo) {
  // 100000 bytes in one header line stay under the 102400-byte limit named in the message, while
  // 200000 go past it.
  FakeResponse large = json(200, "{}");
  large.headers = {{"X-Large", std::string(100000, 'a')}};
  server.on("GET", "/large", large);
  EXPECT_TRUE(c().GetNoCache(ctx, "/large").ok());
  FakeResponse enormous = json(200, "{}");
  enormous.headers = {{"X-Enormous", std::string(200000, 'a')}};
  server.on("GET", "/enormous", enormous);
  auto got = c().GetNoCache(ctx, "/enormous");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "GET /enormous: net/http: server response headers exceeded 102400 bytes; aborted");
}

// A body of 20 << 20 bytes (20 MiB) and bytes that are not valid UTF-8 come back exactly as
// received.
TEST_F(ClientTest, HugeAndInvalidBodiesPassUnchanged) {
  std::string huge(20u << 20, 'h');
  huge[0] = '[';
  server.on("GET", "/huge", json(200, huge));
  auto got = c().GetNoCache(ctx, "/huge");
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->size(), huge.size());

  server.on("GET", "/bad", json(200, "{\"a\":\xff\xfe"));
  auto bad = c().GetNoCache(ctx, "/bad");
  ASSERT_TRUE(bad.ok());
  EXPECT_EQ(*bad, "{\"a\":\xff\xfe");
}

// Twenty sequential GETs on one client are all served over a single kept-alive connection.
TEST_F(ClientTest, SequentialRequestsReuseOneConnection) {
  server.on("GET", "/k", json(200, "{}"));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(c().GetNoCache(ctx, "/k").ok());
  EXPECT_EQ(server.connectionsUsed(), 1u);
}

// Four threads make 25 GETs each. Every parameter map differs, so all 100 requests reach the
// server, and they share at most four connections.
TEST_F(ClientTest, OneClientServesSeveralThreads) {
  server.on("GET", "/t", json(200, R"({"n":1})"));
  c();  // made before the threads share it
  std::vector<std::thread> workers;
  std::atomic<int> failures{0};
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < 25; ++i) {
        const Params p{{"w", std::to_string(w)}, {"i", std::to_string(i)}};
        auto got = c().Get(ctx, "/t", &p);
        if (!got.ok() || *got != R"({"n":1})") ++failures;
      }
    });
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_LE(server.connectionsUsed(), 4u);
  EXPECT_EQ(server.requests().size(), 100u);
}

// A 204 with an empty body counts as success and its status is reported. The accessors show the
// fixture's defaults: a 5 s timeout, the fake server's URL and no rate limit.
TEST_F(ClientTest, ProbeGetReportsTheStatus) {
  server.on("GET", "/", json(204, ""));
  Reply r = c().ProbeGet(ctx, "/");
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(c().ConfiguredTimeout(), std::chrono::seconds(5));
  EXPECT_EQ(c().RequestBaseURL(), server.url());
  EXPECT_EQ(c().RateLimit(), 0.0);
}

}  // namespace
}  // namespace vl::client::testing
