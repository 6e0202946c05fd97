// Cost of building the command tree. A run builds the root and then only the
// commands its words reach (BM_RootOnly); help, completion and agent-context
// build the whole tree (BM_NewRootCmd), which must stay a small part of a run.
//
// The counters also give the heap allocations of one build and teardown;
// BM_FlagDefinitions shows what one flag costs on its own.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

#include "cli/root.h"
#include "commands/commands.h"

namespace {

std::int64_t allocations = 0;  // the benchmarks run on one thread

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

// Listing the children builds them.
void buildAll(const vl::cmdline::Command& cmd) {
  for (const auto& child : cmd.children()) buildAll(*child);
}

void BM_NewRootCmd(benchmark::State& state) {
  int64_t commands = 0;
  int64_t flags = 0;
  int64_t perBuild = 0;
  for (auto _ : state) {
    const std::int64_t before = allocations;
    {
      vl::cli::rootFlags rf;
      std::unique_ptr<vl::cmdline::Command> root = vl::cli::newRootCmd(rf, vl::commands::commandRows());
      buildAll(*root);
      benchmark::DoNotOptimize(root.get());
      if (commands == 0) countTree(*root, commands, flags);
    }
    perBuild = allocations - before;
  }
  state.counters["commands"] = static_cast<double>(commands);
  state.counters["flags"] = static_cast<double>(flags);
  state.counters["allocs_per_build"] = static_cast<double>(perBuild);
  state.counters["allocs_per_command"] = static_cast<double>(perBuild) / static_cast<double>(commands);
  state.counters["ns_per_command"] = benchmark::Counter(
      static_cast<double>(commands), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NewRootCmd)->Unit(benchmark::kMicrosecond);

void BM_RootOnly(benchmark::State& state) {
  int64_t perBuild = 0;
  for (auto _ : state) {
    const std::int64_t before = allocations;
    {
      vl::cli::rootFlags rf;
      std::unique_ptr<vl::cmdline::Command> root = vl::cli::newRootCmd(rf, vl::commands::commandRows());
      benchmark::DoNotOptimize(root.get());
    }
    perBuild = allocations - before;
  }
  state.counters["allocs_per_build"] = static_cast<double>(perBuild);
}
BENCHMARK(BM_RootOnly)->Unit(benchmark::kMicrosecond);

// Eight flags with static names and usages, as a row's leaf defines them.
void BM_FlagDefinitions(benchmark::State& state) {
  constexpr std::string_view kNames[] = {"page", "page-size", "query", "status", "agent-id", "from", "to", "all"};
  std::vector<std::string> values(std::size(kNames));
  int64_t perSet = 0;
  for (auto _ : state) {
    const std::int64_t before = allocations;
    {
      vl::cmdline::FlagSet flags;
      for (std::size_t i = 0; i < std::size(kNames); ++i) {
        flags.stringVar(&values[i], std::string(kNames[i]), "", "Filtra os resultados pelo campo dado");
      }
      benchmark::DoNotOptimize(flags.all().data());
    }
    perSet = allocations - before;
  }
  state.counters["allocs_per_flag"] = static_cast<double>(perSet) / static_cast<double>(std::size(kNames));
}
BENCHMARK(BM_FlagDefinitions);

}  // namespace

BENCHMARK_MAIN();
