// agent-context over the whole tree against --version: both build the command tree,
// and the document must not cost more than twice that again (target: within 3x of
// --version). The document is written in one pass, straight from the tree.
#include <sstream>

#include <benchmark/benchmark.h>

#include "cli/root.h"
#include "commands/account/agent_context.h"
#include "commands/commands.h"

namespace {

void BM_Version(benchmark::State& state) {
  for (auto _ : state) {
    vl::cli::rootFlags flags;
    auto root = vl::cli::newRootCmd(flags, vl::commands::registerCommands);
    std::ostringstream out;
    root->setOut(&out);
    vl::ignoreError(root->execute({"--version"}), "measured, not checked");
    benchmark::DoNotOptimize(out.str().size());
  }
}

void BM_AgentContext(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    vl::cli::rootFlags flags;
    auto root = vl::cli::newRootCmd(flags, vl::commands::registerCommands);
    root->addDefaultCommands();
    std::ostringstream out;
    auto cmd = vl::cli::newAgentContextCmd(*root, out);
    vl::ignoreError(cmd->execute({}), "measured, not checked");
    bytes = out.str().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["document_bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_Version)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AgentContext)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
