// A 20 MB `workspace chats get` answer (50,000 chats) through the whole process,
// its output on a pipe: the body's throughput and the peak memory against the body
// under --data-source live with the default options, --compact and --select id
// (targets: at least 200 MB/s, under 3x the body), and the default auto run against
// UpsertBatch alone storing the same items in one transaction (target: within 1.3x).
// Every chat has every member and none is a long text, so --compact keeps them all:
// its output is the default's with the members sorted, the same size. No chat has
// a workspace_id member, so the auto run gives every one the workspace its path
// names before storing it, as sync stamps its dependents.
//
// Usage: build/bench/chats_get_bench [RUNS [MODE]]   (Release build; default 5 runs per
// mode; MODE runs only the modes whose name holds that text; needs /usr/bin/time;
// VL_BENCH_BINARY=<another build> runs that program instead)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <httplib.h>

#include "base/context.h"
#include "chats_answer.h"
#include "process_sample.h"
#include "store/store.h"
#include "support/fake_server.h"
#include "support/run_binary.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Mode {
  std::string name;
  std::vector<std::string> args;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string only = argc > 2 ? argv[2] : "";
  const vl::bench::ChatsAnswer answer = vl::bench::chatsAnswer();
  const std::vector<std::string>& items = answer.items;
  const std::string& body = answer.body;
  using vl::bench::kChats;
  const double bodyMB = static_cast<double>(body.size()) / 1e6;
  std::printf("answer: %d chats, %.1f MB\n", kChats, bodyMB);

  // Answered straight from `body`: a canned answer would be copied twice per
  // request, time that is the server's, not the program's.
  vl::testsupport::FakeServer server;
  server.onHandler("GET", "/v2/workspace/W/chats", [&body](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/json",
                             [&body](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(body.data() + offset, std::min(length, body.size() - offset));
                             });
  });

  const std::vector<std::string> get = {"workspace", "chats", "get", "W"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = get;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  const Mode modes[] = {
      {"live, default options", with({"--data-source", "live"})},
      {"live, --compact", with({"--data-source", "live", "--compact"})},
      {"live, --select id", with({"--data-source", "live", "--select", "id"})},
      {"auto (writes the mirror)", get},
  };
  // The auto runs alternate with UpsertBatch alone, so drift of the machine hits
  // both alike; each is timed by the clock and by the CPU time it took.
  struct Timing {
    double seconds, cpuSeconds;
  };
  auto processCPU = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  };
  auto upsertAlone = [&items, &processCPU]() -> Timing {
    vl::test::TempDir dir;
    auto store = vl::store::Store::OpenWithContext(vl::Context(), dir.sub("data.db"), vl::cliutil::WarningWriter());
    if (!store) {
      std::fprintf(stderr, "open: %s\n", store.error().message().c_str());
      std::exit(1);
    }
    const Clock::time_point start = Clock::now();
    const double cpuStart = processCPU();
    vl::store::BatchResult stored = (*store)->UpsertBatch("chats", items);
    if (stored.error || stored.stored != kChats) {
      std::fprintf(stderr, "UpsertBatch stored %d: %s\n", stored.stored, stored.error.message().c_str());
      std::exit(1);
    }
    return Timing{std::chrono::duration<double>(Clock::now() - start).count(), processCPU() - cpuStart};
  };
  Timing autoRun{0, 0};
  std::vector<double> upserts, upsertsCPU, autoTimes, autoCPU;
  for (const Mode& mode : modes) {
    if (mode.name.find(only) == std::string::npos) continue;
    const bool writes = mode.args == get;
    std::vector<double> times;
    long peak = 0;
    size_t out = 0;
    for (int r = 0; r < runs; ++r) {
      // A fresh home each run: no response cache, no mirror from an earlier run.
      vl::test::TempDir home;
      vl::bench::Sample s = vl::bench::runProgram(mode.args, home.path(), server.url());
      if (s.exitCode != 0) {
        std::fprintf(stderr, "%s: exit code %d\n", mode.name.c_str(), s.exitCode);
        return 1;
      }
      times.push_back(s.seconds);
      peak = std::max(peak, s.peakKiB);
      out = s.outBytes;
      if (!writes) continue;
      autoTimes.push_back(s.seconds);
      autoCPU.push_back(s.cpuSeconds);
      const Timing alone = upsertAlone();
      upserts.push_back(alone.seconds);
      upsertsCPU.push_back(alone.cpuSeconds);
    }
    const double t = vl::bench::median(times);
    const double rssRatio = static_cast<double>(peak) * 1024 / static_cast<double>(body.size());
    std::printf("%-26s median %7.1f ms  %6.0f MB/s of body  peak RSS %6.1f MB (%.2fx body)  output %.1f MB\n",
                mode.name.c_str(), t * 1000, bodyMB / t, static_cast<double>(peak) / 1024, rssRatio,
                static_cast<double>(out) / 1e6);
    if (writes) autoRun = {t, vl::bench::median(autoCPU)};
  }
  if (autoRun.seconds == 0) return 0;
  const Timing upsert{vl::bench::median(upserts), vl::bench::median(upsertsCPU)};
  // Each auto run and the UpsertBatch alone after it shared the machine's load of their moment.
  std::printf("UpsertBatch alone: median %.1f ms; auto run / UpsertBatch = %.2f; per run %s (target <= 1.3)\n",
              upsert.seconds * 1000, autoRun.seconds / upsert.seconds,
              vl::bench::ratioSpread(autoTimes, upserts).c_str());
  std::printf("CPU time: auto run %.1f ms, UpsertBatch alone %.1f ms; ratio %.2f; per run %s\n",
              autoRun.cpuSeconds * 1000, upsert.cpuSeconds * 1000, autoRun.cpuSeconds / upsert.cpuSeconds,
              vl::bench::ratioSpread(autoCPU, upsertsCPU).c_str());
  return 0;
}
