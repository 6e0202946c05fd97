// The 50,000-chat `workspace chats get` under --data-source auto (21 MB, the
// answer written to the mirror) against what the same write costs with plain
// tools: curl fetching the answer, then the sqlite3 shell importing the same
// generic rows and full-text rows in one transaction, the full-text rows in rowid
// order (statements written beforehand). Into an empty mirror (target: within
// 1.15x) and over a mirror that already holds these rows (target: within 1.3x),
// the four measured in turn on every round so that the machine's load falls on
// all of them alike.
//
// Usage: build/bench/mirror_write_bench [RUNS]   (Release build; default 5 rounds;
// needs curl, sqlite3 and /usr/bin/time; VL_BENCH_BINARY=<another build> runs that program)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>
#include <httplib.h>

#include "base/context.h"
#include "chats_answer.h"
#include "process_sample.h"
#include "store/fields.h"
#include "store/fulltext.h"
#include "store/resource_id.h"
#include "store/store.h"
#include "support/fake_server.h"
#include "support/run_binary.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kType = "chats";

std::string sqlText(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Storage ids hold a zero byte, which an SQL text literal cannot.
std::string hexText(std::string_view bytes) {
  std::string out = "CAST(X'";
  for (unsigned char c : bytes) out += fmt::format("{:02X}", c);
  return out + "' AS TEXT)";
}

// The statements that store `items` as the program stores them, less the typed rows.
std::string importSQL(const std::vector<std::string>& items) {
  std::string sql = "PRAGMA synchronous = NORMAL;\nBEGIN IMMEDIATE;\n";
  struct FTSRow {
    int64_t rowid;
    std::string id, content;
  };
  std::vector<FTSRow> fts;
  for (const std::string& item : items) {
    auto object = vl::store::DecodeJSONObject(item);
    if (!object) std::abort();
    std::string id = vl::store::resourceStorageID(kType, vl::store::ExtractResourceID(kType, *object), *object);
    sql += fmt::format(
        "INSERT INTO resources (id, resource_type, data, synced_at, updated_at) VALUES ({}, '{}', {}, "
        "'2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z') ON CONFLICT(resource_type, id) DO UPDATE SET "
        "data = excluded.data, synced_at = excluded.synced_at, updated_at = excluded.updated_at;\n",
        hexText(id), kType, sqlText(item));
    fts.push_back({vl::store::ftsRowID(kType, id), id, vl::store::searchableResourceContent(item)});
  }
  std::sort(fts.begin(), fts.end(), [](const FTSRow& a, const FTSRow& b) { return a.rowid < b.rowid; });
  for (const FTSRow& r : fts) {
    sql += fmt::format(
        "DELETE FROM resources_fts WHERE rowid = {0};\n"
        "INSERT INTO resources_fts (rowid, id, resource_type, content) VALUES ({0}, {1}, '{2}', {3});\n",
        r.rowid, hexText(r.id), kType, sqlText(r.content));
  }
  return sql + "COMMIT;\n";
}

struct ShellTime {
  double seconds, cpuSeconds;
};

ShellTime runShell(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const double cpuBefore = vl::bench::childrenCPUSeconds();
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          vl::bench::childrenCPUSeconds() - cpuBefore};
}

std::string mirrorOf(const std::string& home) { return home + "/.local/share/velmora-il-cli/data.db"; }

void copyMirror(const std::string& from, const std::string& to) {
  fs::create_directories(fs::path(to).parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const vl::bench::ChatsAnswer answer = vl::bench::chatsAnswer();
  const std::string& body = answer.body;
  vl::testsupport::FakeServer server;
  server.onHandler("GET", "/v2/workspace/W/chats", [&body](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/json",
                             [&body](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(body.data() + offset, std::min(length, body.size() - offset));
                             });
  });
  const std::string url = server.url() + "/v2/workspace/W/chats";
  const std::vector<std::string> get = {"workspace", "chats", "get", "W"};

  vl::test::TempDir work;
  const std::string sqlFile = work.sub("import.sql");
  std::ofstream(sqlFile, std::ios::binary) << importSQL(answer.items);
  const std::string emptyMirror = work.sub("empty.db");
  if (auto opened = vl::store::Store::OpenWithContext(vl::Context(), emptyMirror, vl::cliutil::WarningWriter());
      !opened) {
    std::fprintf(stderr, "open: %s\n", opened.error().message().c_str());
    return 1;
  }
  const std::string reference = work.sub("reference.db");
  const std::string importCommand =
      fmt::format("curl -sf -H 'Authorization: Bearer bench-token-123456' -o {} '{}' && sqlite3 {} < {}",
                  work.sub("body.json"), url, reference, sqlFile);
  // The full mirrors: the program's own after one run, and the reference's after one import.
  vl::test::TempDir fullHome;
  if (vl::bench::runProgram(get, fullHome.path(), server.url()).exitCode != 0) return 1;
  const std::string fullMirror = work.sub("full.db");
  copyMirror(mirrorOf(fullHome.path()), fullMirror);
  const std::string fullReference = work.sub("full-reference.db");
  copyMirror(emptyMirror, reference);
  runShell(importCommand);
  copyMirror(reference, fullReference);

  // [0] empty mirror, [1] full mirror; the clock's times and the CPU times, which
  // other load on the machine disturbs less
  std::vector<double> program[2], plain[2], programCPU[2], plainCPU[2];
  for (int r = 0; r < runs; ++r) {
    for (int full = 0; full < 2; ++full) {
      vl::test::TempDir home;
      copyMirror(full ? fullMirror : emptyMirror, mirrorOf(home.path()));
      vl::bench::Sample s = vl::bench::runProgram(get, home.path(), server.url());
      if (s.exitCode != 0) {
        std::fprintf(stderr, "program: exit code %d\n", s.exitCode);
        return 1;
      }
      program[full].push_back(s.seconds);
      programCPU[full].push_back(s.cpuSeconds);
      copyMirror(full ? fullReference : emptyMirror, reference);
      const ShellTime t = runShell(importCommand);
      plain[full].push_back(t.seconds);
      plainCPU[full].push_back(t.cpuSeconds);
    }
  }
  const double targets[2] = {1.15, 1.3};
  for (int full = 0; full < 2; ++full) {
    const double p = vl::bench::median(program[full]), q = vl::bench::median(plain[full]);
    std::printf("%s mirror: auto read %.0f ms, curl + sqlite3 import %.0f ms: %.2fx; per round %s (target <= %.2f)\n",
                full ? "full " : "empty", p * 1000, q * 1000, p / q,
                vl::bench::ratioSpread(program[full], plain[full], "x").c_str(), targets[full]);
    std::printf("  CPU time: %.0f ms against %.0f ms; per round %s\n", vl::bench::median(programCPU[full]) * 1000,
                vl::bench::median(plainCPU[full]) * 1000,
                vl::bench::ratioSpread(programCPU[full], plainCPU[full], "x").c_str());
  }
  return 0;
}
