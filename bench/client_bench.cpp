// 1,000 sequential GETs to a local server: through one Client (cache off) and
// through a plain libcurl loop on one reused handle. The client should stay
// within 1.2x of the plain loop and use a single connection.
#include <benchmark/benchmark.h>


#include "client/client.h"
#include "client/curl_loader.h"
#include "support/fake_server.h"

namespace {

constexpr int kRequests = 1000;
constexpr const char* kBody = R"({"id":"a1","name":"Agent","active":true})";

vl::testsupport::FakeServer& server() {
  static vl::testsupport::FakeServer* s = [] {
    auto* srv = new vl::testsupport::FakeServer();
    vl::testsupport::FakeResponse r;
    r.body = kBody;
    srv->on("GET", "/v2/agent/a1", r);
    return srv;
  }();
  return *s;
}

void BM_ClientSequentialGets(benchmark::State& state) {
  auto cfg = std::make_shared<vl::config::Config>();
  cfg->BaseURL = server().url();
  cfg->VelmoraApiToken = "bench-token-123456";
  auto c = vl::client::New(cfg, std::chrono::seconds(30), 0);
  c->NoCache = true;
  vl::Context ctx;
  server().clearLog();
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      auto body = c->Get(ctx, "/v2/agent/a1");
      if (!body.ok()) state.SkipWithError(body.error().message().c_str());
      benchmark::DoNotOptimize(body);
    }
  }
  state.counters["connections"] = static_cast<double>(server().connectionsUsed());
  state.counters["requests"] = static_cast<double>(server().requests().size());
}

size_t discard(char*, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(static_cast<size_t>(size * n), '\0');
  return size * n;
}

void BM_PlainCurlSequentialGets(benchmark::State& state) {
  auto api = vl::client::loadCurl();
  if (!api.ok()) {
    state.SkipWithError(api.error().message().c_str());
    return;
  }
  const vl::client::CurlApi* curl = *api;
  CURL* h = curl->easy_init();
  const std::string url = server().url() + "/v2/agent/a1";
  curl_slist* headers = curl->slist_append(nullptr, "Authorization: Bearer bench-token-123456");
  headers = curl->slist_append(headers, "Accept: application/json");
  std::string body;
  server().clearLog();
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      body.clear();
      curl->easy_setopt(h, CURLOPT_URL, url.c_str());
      curl->easy_setopt(h, CURLOPT_HTTPHEADER, headers);
      curl->easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard);
      curl->easy_setopt(h, CURLOPT_WRITEDATA, &body);
      if (curl->easy_perform(h) != CURLE_OK) state.SkipWithError("request failed");
    }
  }
  curl->slist_free_all(headers);
  curl->easy_cleanup(h);
  state.counters["connections"] = static_cast<double>(server().connectionsUsed());
}

BENCHMARK(BM_PlainCurlSequentialGets)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ClientSequentialGets)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
