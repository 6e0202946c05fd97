// agent-context over the whole tree against --version, both as the command line
// runs them: the tree is built, the line parsed and the answer written. The
// document must not cost more than twice the tree again (target: within 3x of
// --version). It is written in one pass, straight from the tree.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include <benchmark/benchmark.h>

#include "cli/streams.h"
#include "in_process.h"

namespace {

namespace fs = std::filesystem;

// A home of its own, so that the profiles read are none of the user's.
vl::cliutil::Env benchHome() {
  const fs::path dir = fs::temp_directory_path() / "vl-agent-context-bench";
  fs::create_directories(dir);
  return vl::bench::onlyVars({{"HOME", dir.string()}});
}

// agent-context writes to the process's standard output; it goes to /dev/null
// while the benchmark runs.
class stdoutToDevNull {
 public:
  stdoutToDevNull() : saved_(::dup(1)) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~stdoutToDevNull() {
    vl::cli::processStdout().flush();
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_;
};

void runLine(benchmark::State& state, const vl::cliutil::Env& env, const vl::cmdline::Args& args) {
  size_t bytes = 0;
  if (vl::Error err = vl::bench::runCommandLine(env, args, &bytes)) state.SkipWithError(err.message().c_str());
  benchmark::DoNotOptimize(bytes);
}

void BM_Version(benchmark::State& state) {
  const vl::cliutil::Env env = benchHome();
  for (auto _ : state) runLine(state, env, {"--version"});
}

void BM_AgentContext(benchmark::State& state) {
  const vl::cliutil::Env env = benchHome();
  stdoutToDevNull quiet;
  for (auto _ : state) runLine(state, env, {"agent-context"});
}

BENCHMARK(BM_Version)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AgentContext)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
