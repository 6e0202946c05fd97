// Cost of building the whole command tree, which every run pays before parsing
// (--version and --help included): it must stay a small part of start-up.
#include <benchmark/benchmark.h>

#include "cli/root.h"
#include "commands/commands.h"

namespace {

void countTree(const vl::cmdline::Command& cmd, int64_t& commands, int64_t& flags) {
  ++commands;
  flags += static_cast<int64_t>(cmd.localFlags().all().size() + cmd.persistentFlags().all().size());
  for (const auto& child : cmd.children()) countTree(*child, commands, flags);
}

void BM_NewRootCmd(benchmark::State& state) {
  int64_t commands = 0;
  int64_t flags = 0;
  for (auto _ : state) {
    vl::cli::rootFlags rf;
    std::unique_ptr<vl::cmdline::Command> root = vl::cli::newRootCmd(rf, vl::commands::registerCommands);
    benchmark::DoNotOptimize(root.get());
    if (commands == 0) countTree(*root, commands, flags);
  }
  state.counters["commands"] = static_cast<double>(commands);
  state.counters["flags"] = static_cast<double>(flags);
  state.counters["ns_per_command"] =
      benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}
BENCHMARK(BM_NewRootCmd)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
