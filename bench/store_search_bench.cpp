// Full-text search, List and Count over a mirror of 1,000,000 generic rows.
//
// Search must stay within 1.2x of the same FTS5 query run directly on the index;
// List and Count must cost what the rows they return cost, not the whole type.
// The mirror is built once into $VL_BENCH_DB (default /tmp/vl-store-bench-1m.db)
// and reused by later runs.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include "bench_words.h"
#include "store/store.h"

namespace {

using vl::Context;
using vl::bench::Lcg;
using vl::bench::skewedWord;
using vl::bench::word;
using vl::store::Store;

constexpr int kRows = 1'000'000;
// The build commits 50 transactions of 20,000 rows each.
constexpr int kRowsPerTransaction = 20'000;

// The description is ten skewed words joined by single spaces. The row's id "r{i}" matches the key
// under which build stores it.
std::string row(Lcg& rng, int i) {
  std::string description;
  for (int w = 0; w < 10; ++w) description += (w ? " " : "") + skewedWord(rng);
  return fmt::format(R"({{"id":"r{}","name":"{} {}","description":"{}","status":"open","count":{}}})", i,
                     skewedWord(rng), skewedWord(rng), description, rng.next(1000));
}

// Out of every ten consecutive indexes, four are chats, four are chat_messages, one is agents and
// one is contacts. That makes 400,000 chats and 100,000 agents, and i = 7 gives "chat_messages".
const char* typeOf(int i) {
  static const char* const kTypes[] = {"chats",         "chats",         "chats",         "chats",  "chat_messages",
                                       "chat_messages", "chat_messages", "chat_messages", "agents", "contacts"};
  return kTypes[i % 10];
}

void build(Store& store) {
  Lcg rng;
  auto start = std::chrono::system_clock::now();
  int i = 0;
  // The clock captures i by reference, so each row gets a time one second after the previous one.
  // For example, row 5 is stamped start + 5 s.
  store.setClock([&] { return start + std::chrono::seconds(i); });
  while (i < kRows) {
    // Each batch opens its own write session and transaction, and commits them before the next
    // batch starts.
    auto session = store.beginWrite();
    auto tx = vl::store::Transaction::begin(session->conn());
    for (int n = 0; n < kRowsPerTransaction && i < kRows; ++n, ++i) {
      // Any failed upsert or commit ends the process, so the benchmarks never run against a partly
      // built mirror.
      if (auto err = store.upsertGenericResourceTx(tx->conn(), typeOf(i), fmt::format("r{}", i), row(rng, i))) {
        fmt::print(stderr, "building the mirror: {}\n", err.message());
        std::exit(1);
      }
    }
    if (auto err = tx->commit()) {
      fmt::print(stderr, "building the mirror: {}\n", err.message());
      std::exit(1);
    }
  }
}

Store& mirror() {
  // The store is opened once and kept for the process, so every benchmark shares it.
  static std::unique_ptr<Store> store = [] {
    const char* env = std::getenv("VL_BENCH_DB");
    std::string path = env ? env : "/tmp/vl-store-bench-1m.db";
    auto opened = Store::OpenWithContext(Context(), path, vl::cliutil::WarningWriter());
    if (!opened.ok()) {
      fmt::print(stderr, "opening {}: {}\n", path, opened.error().message());
      std::exit(1);
    }
    auto s = std::move(*opened);
    auto count = s->Status();
    int64_t total = 0;
    // Sums the per-type row counts. A new file sums to 0, and any total other than kRows leads to
    // a build.
    for (auto& [type, n] : *count) total += n;
    if (total != kRows) {
      fmt::print(stderr, "building a mirror of {} rows in {} (once)...\n", kRows, path);
      build(*s);
    }
    return s;
  }();
  return *store;
}

// Two words of middling frequency, and two of the most frequent ones.
const std::string kRareQuery = word(30) + " " + word(200);
const std::string kCommonQuery = word(1) + " " + word(2);

void BM_StoreSearch(benchmark::State& state, const std::string& query) {
  Store& store = mirror();
  size_t rows = 0;
  for (auto _ : state) {
    // The limit of 50 matches the LIMIT given to the direct query below.
    auto result = store.Search(query, 50);
    if (!result.ok()) state.SkipWithError(result.error().message().c_str());
    // Only the last iteration's row count is reported.
    rows = result.ok() ? result->size() : 0;
    benchmark::DoNotOptimize(result);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// The same MATCH, ranked and limited, straight on the index.
void BM_DirectFTS5(benchmark::State& state, const std::string& query) {
  Store& store = mirror();
  // Each of the two words becomes its own quoted phrase. For example, "red fox" becomes "red"
  // "fox".
  std::string match = '"' + query.substr(0, query.find(' ')) + "\" \"" + query.substr(query.find(' ') + 1) + '"';
  // The connection is leased once, outside the timed loop, so acquiring it is not measured.
  auto lease = store.DB().acquire();
  size_t rows = 0;
  for (auto _ : state) {
    // The statement is prepared in every iteration, so each round pays for preparing it, as a new
    // query would.
    auto stmt = lease->conn().prepare(
        "SELECT id, content FROM resources_fts WHERE resources_fts MATCH ? ORDER BY rank LIMIT ?");
    stmt->bindText(1, match).bindInt(2, 50);
    std::vector<std::string> out;
    for (;;) {
      auto more = stmt->step();
      // Stepping stops at the last row or at the first error.
      if (!more.ok() || !*more) break;
      out.emplace_back(stmt->text(1));
    }
    rows = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// Each query runs through the store and then directly, so the two timings can be compared against
// the 1.2x bound.
BENCHMARK_CAPTURE(BM_StoreSearch, rare_pair, kRareQuery)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DirectFTS5, rare_pair, kRareQuery)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StoreSearch, common_pair, kCommonQuery)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DirectFTS5, common_pair, kCommonQuery)->Unit(benchmark::kMillisecond);

void BM_List(benchmark::State& state) {
  Store& store = mirror();
  // The agents type holds 100,000 rows, and the limits of 1, 50 and 1000 show how the cost follows
  // the rows returned.
  auto limit = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto rows = store.List("agents", limit);
    if (!rows.ok()) state.SkipWithError(rows.error().message().c_str());
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_List)->Arg(1)->Arg(50)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Count(benchmark::State& state) {
  Store& store = mirror();
  for (auto _ : state) {
    // Counts the chats type, which holds 400,000 of the mirror's rows.
    auto n = store.Count("chats");
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_Count)->Unit(benchmark::kMillisecond);

// Every read-write opening migrates: on a current file that is checks and
// statements that change nothing.
void BM_OpenCurrentFile(benchmark::State& state) {
  std::string path = std::filesystem::temp_directory_path() / "vl-store-bench-open.db";
  auto created = Store::OpenWithContext(Context(), path, vl::cliutil::WarningWriter());
  if (!created.ok()) {
    state.SkipWithError(created.error().message().c_str());
    return;
  }
  created->reset();  // closed, so the timed openings find a current file at rest
  for (auto _ : state) {
    // Each opened store goes out of scope at the end of its iteration, so every timed opening
    // starts with the file closed.
    auto store = Store::OpenWithContext(Context(), path, vl::cliutil::WarningWriter());
    if (!store.ok()) state.SkipWithError(store.error().message().c_str());
  }
  // The temporary file is removed after the runs.
  std::filesystem::remove(path);
}
BENCHMARK(BM_OpenCurrentFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
