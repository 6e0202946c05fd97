// 1,000 sequential GETs to a local server: through one Client (cache off) and
// through a plain libcurl loop on one reused handle. The client should stay
// within 1.2x of the plain loop and use a single connection. The same GETs with
// the response cache on, one page each as a paged read sends them, show what
// writing an entry per answer adds; the client's end is timed with them, since a
// command ends only when its entries are on disk.
//
// 1,000 sequential POSTs the same two ways, and through a plain loop that opens a
// fresh connection for every POST: the other way to keep libcurl from sending a
// POST twice over a reused connection that died, and what it would cost.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/curl_loader.h"
#include "support/fake_server.h"
#include "support/run_binary.h"

namespace {

constexpr int kRequests = 1000;
constexpr const char* kBody = R"({"id":"a1","name":"Agent","active":true})";
constexpr const char* kRecord = R"({"name":"Ana Souza","phone":"+5511900000000"})";

vl::testsupport::FakeServer& server() {
  static vl::testsupport::FakeServer* s = [] {
    auto* srv = new vl::testsupport::FakeServer();
    vl::testsupport::FakeResponse r;
    r.body = kBody;
    srv->on("GET", "/v2/agent/a1", r);
    r.status = 201;
    srv->on("POST", "/contacts", r);
    return srv;
  }();
  return *s;
}

std::unique_ptr<vl::client::Client> benchClient() {
  auto cfg = std::make_shared<vl::config::Config>();
  cfg->BaseURL = server().url();
  cfg->VelmoraApiToken = "bench-token-123456";
  auto c = vl::client::New(cfg, std::chrono::seconds(30), 0);
  c->NoCache = true;
  server().clearLog();
  return c;
}

void BM_ClientSequentialGets(benchmark::State& state) {
  auto c = benchClient();
  vl::Context ctx;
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

// Argument 1: each round replaces the entries of the round before, as a read
// does once its earlier answers are stale; 0: every round writes new ones.
void BM_ClientSequentialGetsCached(benchmark::State& state) {
  const bool replacing = state.range(0) != 0;
  std::optional<vl::test::TempDir> cache;
  vl::Context ctx;
  std::vector<vl::client::Params> pages(kRequests);
  for (int i = 0; i < kRequests; ++i) pages[i] = {{"page", std::to_string(i + 1)}};
  for (auto _ : state) {
    state.PauseTiming();
    if (!replacing || !cache) cache.emplace();
    auto c = benchClient();
    c->NoCache = false;
    c->setCacheDir(cache->sub("http"));
    state.ResumeTiming();
    for (const auto& page : pages) {
      // Sent every time, and every answer written to the cache.
      auto body = c->GetNoCache(ctx, "/v2/agent/a1", &page);
      if (!body.ok()) state.SkipWithError(body.error().message().c_str());
      benchmark::DoNotOptimize(body);
    }
    c.reset();
  }
}

void BM_ClientSequentialPosts(benchmark::State& state) {
  auto c = benchClient();
  vl::Context ctx;
  auto record = vl::json::parse(kRecord);
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      vl::client::Reply reply = c->Post(ctx, "/contacts", &*record);
      if (!reply.ok()) state.SkipWithError(reply.err.message().c_str());
    }
  }
  state.counters["connections"] = static_cast<double>(server().connectionsUsed());
}

size_t discard(char*, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(static_cast<size_t>(size * n), '\0');
  return size * n;
}

// GETs of the agent, or POSTs of `record` when one is given; `freshConnection`
// opens a connection for every request and closes it after.
void plainCurlLoop(benchmark::State& state, const char* record, bool freshConnection) {
  auto api = vl::client::loadCurl();
  if (!api.ok()) {
    state.SkipWithError(api.error().message().c_str());
    return;
  }
  const vl::client::CurlApi* curl = *api;
  CURL* h = curl->easy_init();
  const std::string url = server().url() + (record ? "/contacts" : "/v2/agent/a1");
  curl_slist* headers = curl->slist_append(nullptr, "Authorization: Bearer bench-token-123456");
  headers = curl->slist_append(headers, "Accept: application/json");
  if (record) headers = curl->slist_append(headers, "Content-Type: application/json");
  std::string body;
  server().clearLog();
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      body.clear();
      curl->easy_setopt(h, CURLOPT_URL, url.c_str());
      curl->easy_setopt(h, CURLOPT_HTTPHEADER, headers);
      if (record) curl->easy_setopt(h, CURLOPT_POSTFIELDS, record);
      curl->easy_setopt(h, CURLOPT_FRESH_CONNECT, freshConnection ? 1L : 0L);
      curl->easy_setopt(h, CURLOPT_FORBID_REUSE, freshConnection ? 1L : 0L);
      curl->easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard);
      curl->easy_setopt(h, CURLOPT_WRITEDATA, &body);
      if (curl->easy_perform(h) != CURLE_OK) state.SkipWithError("request failed");
    }
  }
  curl->slist_free_all(headers);
  curl->easy_cleanup(h);
  state.counters["connections"] = static_cast<double>(server().connectionsUsed());
}

void BM_PlainCurlSequentialGets(benchmark::State& state) { plainCurlLoop(state, nullptr, false); }
void BM_PlainCurlSequentialPosts(benchmark::State& state) { plainCurlLoop(state, kRecord, false); }
void BM_PlainCurlFreshConnectionPosts(benchmark::State& state) { plainCurlLoop(state, kRecord, true); }

BENCHMARK(BM_PlainCurlSequentialGets)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ClientSequentialGets)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ClientSequentialGetsCached)
    ->ArgName("replacing")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(BM_PlainCurlSequentialPosts)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PlainCurlFreshConnectionPosts)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ClientSequentialPosts)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
