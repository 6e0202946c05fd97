// agent health over a mirror of 2,000 agents, 100,000 chats, 100,000 interactions
// and 10,000 channels, without live enrichment (IRONLEAF_DOGFOOD=1).
//
// The whole command must stay under 1.5 s and within 3x of reading those rows'
// JSON once (BM_ReadRowsOnce: opening the mirror, listing the four types and
// decoding every row). The mirror is built once into $VL_BENCH_HEALTH_DB (default
// /tmp/vl-agent-health-bench.db) and reused by later runs.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include "cli/root.h"
#include "cliutil/env.h"
#include "commands/commands.h"
#include "json/json.h"
#include "store/store.h"

namespace {

using vl::Context;
using vl::store::Store;

// Rows per UpsertBatch call while the mirror is built: 100,000 chats go in as 20 batches of 5,000,
// and 2,000 agents as one short batch.
constexpr int kAgents = 2'000;
constexpr int kChats = 100'000;
constexpr int kInteractions = 100'000;
constexpr int kChannels = 10'000;
constexpr int kBatch = 5'000;

// Starts from a fixed seed, so every build yields the same rows; next keeps the 31 high bits of
// the state and reduces them modulo bound, which must not be zero.
struct Lcg {
  uint64_t state = 88172645463325252ull;
  uint32_t next(uint32_t bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33) % bound;
  }
};

// Depends only on i: the id is zero-padded to four digits so it matches the agent-{:04} ids the
// other rows draw with next(kAgents), and agents whose index is a multiple of seven are inactive.
std::string agentRow(int i) {
  return fmt::format(
      R"({{"id":"agent-{:04}","workspace_id":"w1","name":"Agent number {}","active":{},"type":"SUPPORT",)"
      R"("behavior":"Answer politely and hand over to a human when the customer asks for one.",)"
      R"("createdAt":"2024-01-{:02}T10:00:00Z"}})",
      i, i, i % 7 != 0 ? "true" : "false", i % 28 + 1);
}

// The draws happen in argument order, so reordering them changes every row after it.
std::string chatRow(Lcg& rng, int i) {
  return fmt::format(
      R"({{"id":"chat-{}","workspace_id":"w1","agentId":"agent-{:04}","contactId":"contact-{}","humanTalk":{},)"
      R"("finished":{},"unReadCount":{},"lastMessage":"Olá, gostaria de saber o status do meu pedido )"
      R"(número {}.","channel":"WHATSAPP","updatedAt":"2024-06-{:02}T12:{:02}:00Z"}})",
      i, rng.next(kAgents), rng.next(50'000), rng.next(5) == 0 ? "true" : "false", rng.next(3) == 0 ? "true" : "false",
      rng.next(9), rng.next(100'000), rng.next(28) + 1, rng.next(60));
}

// chatId is drawn below kChats, so each interaction names a chat id the mirror holds.
std::string interactionRow(Lcg& rng, int i) {
  return fmt::format(
      R"({{"id":"int-{}","workspace_id":"w1","agentId":"agent-{:04}","chatId":"chat-{}","status":"RESOLVED",)"
      R"("startAt":"2024-06-{:02}T{:02}:{:02}:00-03:00","resolvedAt":"2024-06-{:02}T23:00:00Z",)"
      R"("transferAt":null,"summary":"Cliente perguntou sobre o prazo de entrega e recebeu o código."}})",
      i, rng.next(kAgents), rng.next(kChats), rng.next(28) + 1, rng.next(24), rng.next(60), rng.next(28) + 1);
}

// About one channel in four names its agent under assistantId instead of agentId; byAssistant is
// drawn before the other values of the row.
std::string channelRow(Lcg& rng, int i) {
  const bool byAssistant = rng.next(4) == 0;
  return fmt::format(
      R"({{"id":"chan-{}","workspace_id":"w1","{}":"agent-{:04}","type":"WHATSAPP","name":"Atendimento {}",)"
      R"("phone":"+55 11 9{:04}-{:04}","connected":true}})",
      i, byAssistant ? "assistantId" : "agentId", rng.next(kAgents), i, rng.next(10'000), rng.next(10'000));
}

// Each call seeds its own Lcg, so one type's rows do not depend on which types were filled before
// it.
template <class MakeRow>
void fill(Store& store, std::string_view type, int count, MakeRow makeRow) {
  Lcg rng;
  for (int start = 0; start < count; start += kBatch) {
    std::vector<std::string> rows;
    for (int i = start; i < std::min(count, start + kBatch); ++i) rows.push_back(makeRow(rng, i));
    vl::store::BatchResult stored = store.UpsertBatch(type, rows);
    // Any error or short count ends the whole process, not only the benchmark.
    if (stored.error || stored.stored != static_cast<int>(rows.size())) {
      fmt::print(stderr, "building the mirror ({}): {}\n", type, stored.error.message());
      std::exit(1);
    }
  }
}

// Built once per process by the static initializer and shared by both benchmarks.
const std::string& mirrorPath() {
  static const std::string path = [] {
    const char* env = std::getenv("VL_BENCH_HEALTH_DB");
    std::string p = env ? env : "/tmp/vl-agent-health-bench.db";
    auto opened = Store::OpenWithContext(Context(), p, vl::cliutil::WarningWriter());
    if (!opened.ok()) {
      fmt::print(stderr, "opening {}: {}\n", p, opened.error().message());
      std::exit(1);
    }
    Store& s = **opened;
    // Only the interactions count decides reuse: a mirror already holding exactly 100,000
    // interactions is kept as it is, even if the row generators have changed since.
    if (s.Count("interactions").ok() && *s.Count("interactions") == kInteractions) return p;
    fmt::print(stderr, "building the agent health mirror in {} (once)...\n", p);
    fill(s, "agents", kAgents, [](Lcg&, int i) { return agentRow(i); });
    fill(s, "chats", kChats, chatRow);
    fill(s, "interactions", kInteractions, interactionRow);
    fill(s, "channels", kChannels, channelRow);
    return p;
  }();
  return path;
}

void BM_AgentHealth(benchmark::State& state) {
  const std::string& path = mirrorPath();
  const vl::cliutil::Env process = vl::cliutil::Env::process();
  // Passes every variable through from the process except IRONLEAF_DOGFOOD, which is forced to 1
  // so no live enrichment runs.
  const vl::cliutil::Env env([&process](std::string_view name) -> std::optional<std::string> {
    if (name == "IRONLEAF_DOGFOOD") return "1";
    return process.get(name);
  });
  size_t bytes = 0;
  for (auto _ : state) {
    // A fresh flag set and command tree each iteration, so building the tree is part of the
    // measured time.
    vl::cli::rootFlags flags;
    flags.env = env;
    auto root = vl::cli::newRootCmd(flags, vl::commands::commandRows());
    std::ostringstream out, err;
    root->setOut(&out);
    root->setErr(&err);
    if (vl::Error e = vl::cli::executeCommandLine(*root, {"agent", "health", "--db", path})) {
      state.SkipWithError(e.message().c_str());
      break;
    }
    // Only the last iteration's output size survives, reported as output_bytes.
    bytes = out.str().size();
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
}
// MinTime(3) runs at least three seconds of iterations, smoothing the spread of a command that
// takes around a second.
BENCHMARK(BM_AgentHealth)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ReadRowsOnce(benchmark::State& state) {
  const std::string& path = mirrorPath();
  int64_t rows = 0;
  for (auto _ : state) {
    auto s = Store::OpenWithContext(Context(), path, vl::cliutil::WarningWriter());
    // Reset each pass, so the counter shows one read of the mirror: 2,000 + 10,000 + 100,000 +
    // 100,000 = 212,000 rows.
    rows = 0;
    for (std::string_view type : {"agents", "channels", "chats", "interactions"}) {
      auto listed = (*s)->List(type, 0);
      for (const std::string& row : *listed) {
        // Each decoded value goes through DoNotOptimize so the parse is not dropped as unused.
        auto value = vl::json::parse(row);
        benchmark::DoNotOptimize(value);
        ++rows;
      }
    }
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ReadRowsOnce)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
