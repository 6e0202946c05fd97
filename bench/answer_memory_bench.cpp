// Peak memory and time of large answers through the whole process, against the
// size of the body: a 50 MB list of 200,000 objects printed as indented JSON,
// with --compact, as CSV and as a table at a terminal (targets: under 3x the
// body), and one object holding a 20 MB string printed as JSON and at a terminal
// (target: under 2x the body), each read live without the response cache.
//
// Usage: build/bench/answer_memory_bench [RUNS]   (Release build; default 3 runs
// per mode; needs /usr/bin/time)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "process_sample.h"
#include "support/fake_server.h"
#include "support/run_binary.h"

namespace {

constexpr int kObjects = 200000;
constexpr size_t kStringBytes = 20'000'000;

std::string listBody() {
  std::string body = "[";
  for (int i = 0; i < kObjects; ++i) {
    if (i > 0) body += ',';
    body += fmt::format(
        R"({{"id":"chat_{:06d}","agentId":"agent_{:03d}","name":"Contato {}","phone":"+55 11 9{:08d}",)"
        R"("status":"{}","unread":{},"lastMessage":"Olá, gostaria de saber o status do pedido {} & até logo <3",)"
        R"("tags":["cliente","{}"],"createdAt":"2025-01-{:02d}T09:{:02d}:00Z","score":{}.75}})",
        i, i % 40, i, i, i % 3 ? "OPEN" : "CLOSED", i % 9, 100000 + i, i % 2 ? "vip" : "novo", 1 + i % 28, i % 60,
        i % 100);
  }
  body += ']';
  return body;
}

std::string bigStringBody() {
  std::string text;
  text.reserve(kStringBytes);
  while (text.size() < kStringBytes) text += "Prompt line with text, \\\"quotes\\\" and a tab\\t; ";
  return R"({"id":"A","name":"agent","prompt":")" + text + "\"}";
}

struct Mode {
  std::string name;
  std::vector<std::string> args;
  vl::bench::Output output;
  const std::string* body;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string list = listBody();
  const std::string single = bigStringBody();
  std::printf("list: %d objects, %.1f MB; single string: %.1f MB\n", kObjects, static_cast<double>(list.size()) / 1e6,
              static_cast<double>(single.size()) / 1e6);

  vl::testsupport::FakeServer server;
  vl::testsupport::FakeResponse listAnswer;
  listAnswer.body = list;
  server.on("GET", "/v2/workspace/W/chats", listAnswer);
  vl::testsupport::FakeResponse singleAnswer;
  singleAnswer.body = single;
  server.on("GET", "/v2/agent/A", singleAnswer);

  const std::vector<std::string> chats = {"workspace", "chats", "get", "W", "--data-source", "live", "--no-cache"};
  const std::vector<std::string> agent = {"agent", "get", "A", "--data-source", "live", "--no-cache"};
  auto with = [](std::vector<std::string> args, std::vector<std::string> extra) {
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  using vl::bench::Output;
  const Mode modes[] = {
      {"list --json", with(chats, {"--json"}), Output::Pipe, &list},
      {"list --compact", with(chats, {"--compact"}), Output::Pipe, &list},
      {"list --csv", with(chats, {"--csv"}), Output::Pipe, &list},
      {"list, table at a terminal", chats, Output::Terminal, &list},
      {"string --json", with(agent, {"--json"}), Output::Pipe, &single},
      {"string at a terminal", agent, Output::Terminal, &single},
  };
  for (const Mode& mode : modes) {
    std::vector<double> times;
    long peak = 0;
    for (int r = 0; r < runs; ++r) {
      vl::test::TempDir home;
      vl::bench::Sample s = vl::bench::runProgram(mode.args, home.path(), server.url(), mode.output);
      if (s.exitCode != 0) {
        std::fprintf(stderr, "%s: exit code %d\n", mode.name.c_str(), s.exitCode);
        return 1;
      }
      times.push_back(s.seconds);
      peak = std::max(peak, s.peakKiB);
    }
    const double t = vl::bench::median(times);
    const double bodyMB = static_cast<double>(mode.body->size()) / 1e6;
    std::printf("%-26s median %7.1f ms  %6.0f MB/s of body  peak RSS %6.1f MB (%.2fx body)\n", mode.name.c_str(),
                t * 1000, bodyMB / t, static_cast<double>(peak) / 1024,
                static_cast<double>(peak) * 1024 / static_cast<double>(mode.body->size()));
  }
  return 0;
}
