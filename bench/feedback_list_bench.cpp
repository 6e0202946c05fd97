// `feedback list --limit 20` over logs of 2,000 and 200,000 entries: the peak of
// heap memory in use during the run must not grow with the log (target: flat).
// Every allocation of the process is counted by the operators below.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include "in_process.h"

namespace {

// Bytes the process holds through the replaced operator new, counted with malloc_usable_size so
// that the amount added for a block and the amount later removed for it are the same.
std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};

// Adds the block's usable size, then raises peakBytes to the new total; a failed
// compare_exchange_weak reloads `peak`, so the loop ends once the stored peak is at least `now`.
void track(void* p) {
  if (!p) return;
  const int64_t now = liveBytes += static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

void* operator new(size_t n) {
  // A zero-byte request still gets a distinct non-null block, as operator new must return one.
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  track(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p) liveBytes -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}
// The size given by sized delete is not used; the usable size removed is the one track added.
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

namespace fs = std::filesystem;

fs::path homeWithLog(int64_t entries) {
  const fs::path home = fs::temp_directory_path() / fmt::format("vl-feedback-bench-{}", entries);
  const fs::path log = home / ".local/share/velmora-il-cli/feedback.jsonl";
  // A log already present for this entry count is reused as it stands and is not rebuilt.
  if (fs::exists(log)) return home;
  fs::create_directories(log.parent_path());
  std::ofstream out(log);
  for (int64_t i = 0; i < entries; ++i) {
    // The timestamp's fraction is the index, zero-padded to nine digits: entry 42 gets
    // ".000000042Z".
    out << fmt::format(R"({{"text":"note {} about something that tripped the agent up","cli":"velmora-il-cli",)"
                       R"("version":"1.0.0","timestamp":"2024-01-01T00:00:00.{:09}Z"}})",
                       i, i % 1000000000)
        << '\n';
  }
  return home;
}

void BM_FeedbackList(benchmark::State& state) {
  const fs::path home = homeWithLog(state.range(0));
  const vl::cliutil::Env env = vl::bench::onlyVars({{"HOME", home.string()}});
  int64_t peakGrowth = 0;
  for (auto _ : state) {
    const int64_t before = liveBytes.load();
    // Resetting the peak to the current live total makes the growth below cover this run only.
    peakBytes = before;
    size_t bytes = 0;
    vl::ignoreError(vl::bench::runCommandLine(env, {"feedback", "list", "--limit", "20"}, &bytes), "measured");
    // The largest growth seen over all iterations is what gets reported.
    peakGrowth = std::max(peakGrowth, peakBytes.load() - before);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["peak_heap_KiB"] = static_cast<double>(peakGrowth) / 1024;
  state.counters["log_MiB"] =
      static_cast<double>(fs::file_size(home / ".local/share/velmora-il-cli/feedback.jsonl")) / (1 << 20);
}

BENCHMARK(BM_FeedbackList)->Arg(2000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
