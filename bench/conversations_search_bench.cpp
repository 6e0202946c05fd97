// conversations search over mirrors of 250,000 and 1,000,000 chat messages of
// about 400 bytes (every fifth with non-ASCII text), run as the program itself.
//
// Targets: at least 150 MB/s of message JSON scanned, and a peak resident set
// under 32 MiB that stays flat as the rows grow. The rate is given per second of
// wall time and per second of the program's CPU time (steadier on a busy machine).
// The mirrors are built once into $VL_BENCH_DIR (default /tmp) and reused.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include "bench_words.h"
#include "store/store.h"

namespace {

using vl::Context;
using vl::bench::Lcg;
using vl::store::Store;

constexpr int kRowsPerTransaction = 20'000;

const char* const kWords[] = {"pedido", "entrega", "atraso",   "cliente", "produto", "troca", "pagamento",
                              "boleto", "cartão",  "endereço", "prazo",   "frete",   "nota",  "obrigado",
                              "Привет", "заказ",   "ÉTÉ",      "çà",      "über",    "straße"};

// About 400 bytes of message JSON; one in a hundred asks for a refund, in any letter case.
std::string message(Lcg& rng, int i) {
  std::string text;
  const bool foreign = i % 5 == 0;
  while (text.size() < 250) {
    const uint32_t w = rng.next(foreign ? 20 : 14);
    text += (text.empty() ? "" : " ") + std::string(kWords[w]);
  }
  if (rng.next(100) == 0) text += rng.next(2) ? " quero um REEMBOLSO" : " reembolso já";
  return fmt::format(
      R"({{"id":"m{}","chatId":"chat-{:06d}","role":"{}","userName":"Cliente {}","time":"2025-0{}-1{}T10:{:02d}:00Z","text":"{}"}})",
      i, i / 20, i % 2 ? "user" : "assistant", i % 997, 1 + i % 9, i % 10, i % 60, text);
}

struct Mirror {
  std::string path;
  double jsonBytes = 0;
};

Mirror build(int rows) {
  const char* dir = std::getenv("VL_BENCH_DIR");
  Mirror m{fmt::format("{}/vl-conv-search-{}.db", dir ? dir : "/tmp", rows)};
  Lcg rng;
  for (int i = 0; i < rows; ++i) m.jsonBytes += static_cast<double>(message(rng, i).size());

  auto opened = Store::OpenWithContext(Context(), m.path, vl::cliutil::WarningWriter());
  if (!opened.ok()) {
    fmt::print(stderr, "opening {}: {}\n", m.path, opened.error().message());
    std::exit(1);
  }
  Store& store = **opened;
  if (auto n = store.Count("chat_messages"); n.ok() && *n == rows) return m;
  fmt::print(stderr, "building a mirror of {} messages in {} (once)...\n", rows, m.path);
  rng = Lcg();
  for (int i = 0; i < rows;) {
    auto session = store.beginWrite();
    auto tx = vl::store::Transaction::begin(session->conn());
    for (int n = 0; n < kRowsPerTransaction && i < rows; ++n, ++i) {
      const std::string id = fmt::format("m{}", i);
      if (auto err = store.upsertGenericResourceTx(tx->conn(), "chat_messages", id, message(rng, i))) {
        fmt::print(stderr, "building the mirror: {}\n", err.message());
        std::exit(1);
      }
    }
    if (auto err = tx->commit()) {
      fmt::print(stderr, "building the mirror: {}\n", err.message());
      std::exit(1);
    }
  }
  return m;
}

// One run of the program: its wall and CPU time and its peak resident set in KiB.
struct ChildRun {
  double seconds = 0;
  double cpuSeconds = 0;
  long maxRSSKiB = 0;
  int status = 0;
};

ChildRun runProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = VL_BINARY;
  argv.push_back(program.data());
  std::vector<std::string> owned = args;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    setenv("HOME", "/tmp", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ChildRun run;
  rusage usage{};
  wait4(pid, &run.status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto toSeconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  run.cpuSeconds = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
  run.maxRSSKiB = usage.ru_maxrss;
  return run;
}

void BM_ConversationsSearch(benchmark::State& state) {
  static std::map<int, Mirror> mirrors;
  const int rows = static_cast<int>(state.range(0));
  if (!mirrors.count(rows)) mirrors[rows] = build(rows);
  const Mirror& m = mirrors[rows];
  long peak = 0;
  double cpuSeconds = 0;
  for (auto _ : state) {
    ChildRun run = runProgram({"conversations", "search", "reembolso", "--db", m.path, "--json", "--max-age", "0"});
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) state.SkipWithError("the search failed");
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.maxRSSKiB);
    cpuSeconds += run.cpuSeconds;
  }
  state.counters["MB_per_s"] = benchmark::Counter(m.jsonBytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB_per_cpu_s"] = m.jsonBytes / 1e6 * static_cast<double>(state.iterations()) / cpuSeconds;
  state.counters["peak_RSS_MiB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(BM_ConversationsSearch)
    ->Arg(250'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
