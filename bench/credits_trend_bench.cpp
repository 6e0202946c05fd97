// credits trend --since 52w over 200 agents against a local server: 2,402 GETs
// (workspaces, agents, then twelve months per agent), run in-process, beside a
// plain libcurl loop on one reused handle making the same requests.
//
// Target: the command within 1.2x of the plain loop, all requests on one connection.
#include <httplib.h>

#include <benchmark/benchmark.h>

#include <filesystem>

#include <fmt/core.h>

#include "client/curl_loader.h"
#include "in_process.h"
#include "support/fake_env.h"
#include "support/fake_server.h"

namespace {

constexpr int kAgents = 200;

vl::testsupport::FakeServer& server() {
  static vl::testsupport::FakeServer* s = [] {
    auto* srv = new vl::testsupport::FakeServer();
    vl::testsupport::FakeResponse workspaces;
    workspaces.body = R"({"data":[{"id":"w1","name":"Bench"}]})";
    srv->on("GET", "/v2/workspaces", workspaces);
    std::string agents = "[";
    for (int i = 0; i < kAgents; ++i) {
      agents += fmt::format(R"({}{{"id":"agent-{}","name":"Agent {}"}})", i ? "," : "", i, i);
      srv->onHandler("GET", fmt::format("/v2/agent/agent-{}/credits-spent", i),
                     [](const httplib::Request& req, httplib::Response& res) {
                       res.set_content(fmt::format(R"({{"credits":{}.25}})", req.get_param_value("month")),
                                       "application/json");
                     });
    }
    vl::testsupport::FakeResponse list;
    list.body = agents + "]";
    srv->on("GET", "/v2/workspace/w1/agents", list);
    return srv;
  }();
  return *s;
}

// The paths and queries of one run, as the command sends them.
std::vector<std::string> requestTargets() {
  std::vector<std::string> targets;
  for (const auto& r : server().requests()) targets.push_back(r.target);
  return targets;
}

// A fake environment whose base URL and token lead to the server.
void useServer(vl::test::FakeEnv& env) {
  env.vars["VELMORA_BASE_URL"] = server().url();
  env.vars["VELMORA_API_TOKEN"] = "bench-token-123456";
}

void runTrend(benchmark::State& state, const vl::cmdline::Args& extra) {
  vl::test::FakeEnv env;
  useServer(env);
  const std::string cache = env.home.sub(".cache");
  vl::cmdline::Args args{"credits", "trend", "--since", "52w", "--json"};
  args.insert(args.end(), extra.begin(), extra.end());
  size_t requests = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(cache);  // each run starts with no cached answer
    server().clearLog();
    state.ResumeTiming();
    if (vl::Error e = vl::bench::runCommandLine(env.env(), args)) state.SkipWithError(e.message().c_str());
    requests = server().requests().size();
  }
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["connections"] = static_cast<double>(server().connectionsUsed());
}

void BM_CreditsTrend(benchmark::State& state) { runTrend(state, {}); }
void BM_CreditsTrendNoCache(benchmark::State& state) { runTrend(state, {"--no-cache"}); }

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

void BM_PlainCurlSameRequests(benchmark::State& state) {
  // One command run records the exact requests to replay.
  vl::test::FakeEnv env;
  useServer(env);
  server().clearLog();
  vl::ignoreError(vl::bench::runCommandLine(env.env(), {"credits", "trend", "--since", "52w", "--no-cache"}),
                  "only the requests it made are wanted");
  const std::vector<std::string> targets = requestTargets();

  auto api = vl::client::loadCurl();
  if (!api.ok()) {
    state.SkipWithError(api.error().message().c_str());
    return;
  }
  const vl::client::CurlApi* curl = *api;
  CURL* h = curl->easy_init();
  curl_slist* headers = curl->slist_append(nullptr, "Authorization: Bearer bench-token-123456");
  headers = curl->slist_append(headers, "Accept: application/json");
  server().clearLog();
  for (auto _ : state) {
    for (const std::string& target : targets) {
      const std::string url = server().url() + target;
      curl->easy_setopt(h, CURLOPT_URL, url.c_str());
      curl->easy_setopt(h, CURLOPT_HTTPHEADER, headers);
      curl->easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard);
      if (curl->easy_perform(h) != CURLE_OK) state.SkipWithError("request failed");
    }
  }
  curl->slist_free_all(headers);
  curl->easy_cleanup(h);
  state.counters["requests"] = static_cast<double>(targets.size());
  state.counters["connections"] = static_cast<double>(server().connectionsUsed());
}

BENCHMARK(BM_PlainCurlSameRequests)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_CreditsTrendNoCache)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_CreditsTrend)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
