// Cost of building the whole command tree, which every run pays before parsing
// (--version and --help included): it must stay a small part of start-up.
//
// Besides the time, the counters give the heap allocations of one build (and
// teardown) per command and per flag: static texts are borrowed from the rows
// and literals, so what is left is the records themselves and the texts built
// at registration.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

#include "cli/root.h"
#include "commands/commands.h"

namespace {

std::int64_t allocations = 0;  // the benchmark runs on one thread

}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

void countTree(const vl::cmdline::Command& cmd, int64_t& commands, int64_t& flags) {
  ++commands;
  flags += static_cast<int64_t>(cmd.localFlags().all().size() + cmd.persistentFlags().all().size());
  for (const auto& child : cmd.children()) countTree(*child, commands, flags);
}

void BM_NewRootCmd(benchmark::State& state) {
  int64_t commands = 0;
  int64_t flags = 0;
  int64_t allocationsPerBuild = 0;
  for (auto _ : state) {
    const std::int64_t before = allocations;
    {
      vl::cli::rootFlags rf;
      std::unique_ptr<vl::cmdline::Command> root = vl::cli::newRootCmd(rf, vl::commands::registerCommands);
      benchmark::DoNotOptimize(root.get());
      if (commands == 0) countTree(*root, commands, flags);
    }
    allocationsPerBuild = allocations - before;
  }
  state.counters["commands"] = static_cast<double>(commands);
  state.counters["flags"] = static_cast<double>(flags);
  state.counters["allocs_per_command"] = static_cast<double>(allocationsPerBuild) / static_cast<double>(commands);
  state.counters["allocs_per_flag"] = static_cast<double>(allocationsPerBuild) / static_cast<double>(flags);
  state.counters["ns_per_command"] =
      benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}
BENCHMARK(BM_NewRootCmd)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
