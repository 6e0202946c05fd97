// The offline readers and import as whole processes, against the tools a user
// would otherwise reach for:
//   search over 1,000,000 rows      vs the sqlite3 shell running the same two FTS5 queries (target: 1.3x)
//   analytics --group-by agent_id   vs sqlite3 with the json_extract GROUP BY (target: 2x), with its
//                                      peak memory on 100,000 and 1,000,000 rows (target: < 32 MiB, flat)
//   import of 100,000 records       vs a plain keep-alive libcurl loop posting the same bodies
//                                      (target: >= 0.9x its rate), with its peak memory on 10,000 and
//                                      100,000 records (target: flat)
//   agent get --data-source local   on a mirror of 1,000,000 rows: an agent that only sync stored
//                                      (under agents, its storage id naming its workspace) against
//                                      one stored under the command's own type, as the program
//                                      before the fallback found it (target: 1.1x); $VL_BENCH_BASELINE
//                                      names that earlier program (default: PROGRAM itself)
// Runs are interleaved, so drift of the machine hits both sides alike; medians are reported.
//
// Usage: offline_bench [PROGRAM [PART...]]   (default: build/velmora-il-cli, a Release build;
//        parts: search, analytics, import, local; default all)
// The mirrors are built once into $VL_BENCH_DIR (default /tmp) and reused.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>

#include "bench_words.h"
#include "client/curl_loader.h"
#include "store/store.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using vl::bench::Lcg;
using vl::bench::skewedWord;
using vl::bench::word;
using vl::store::Store;

constexpr int kRounds = 7;
constexpr int kAgents = 250;
constexpr int kCustomFields = 2000;

std::string message(Lcg& rng, int i) {
  std::string text;
  for (int w = 0; w < 12; ++w) text += (w ? " " : "") + skewedWord(rng);
  return fmt::format(R"({{"id":"m{}","chat_id":"c{}","agent_id":"agent-{}","role":"user","text":"{}","tokens":{}}})", i,
                     i / 40, rng.next(kAgents), text, rng.next(900));
}

void fail(const std::string& what) {
  fmt::print(stderr, "offline_bench: {}\n", what);
  std::exit(1);
}

// `name` in $VL_BENCH_DIR (default /tmp), where the mirrors stay between runs.
std::string benchPath(const std::string& name) {
  const char* dir = std::getenv("VL_BENCH_DIR");
  return fmt::format("{}/{}", dir ? dir : "/tmp", name);
}

std::unique_ptr<Store> openOrFail(const std::string& path) {
  auto opened = Store::OpenWithContext(vl::Context(), path, vl::cliutil::WarningWriter());
  if (!opened) fail(fmt::format("opening {}: {}", path, opened.error().message()));
  return std::move(*opened);
}

// A mirror of `rows` chat messages and a few thousand custom fields, built through
// the store's own batch upsert (the typed tables and both full-text indexes included).
std::string mirror(int rows) {
  const std::string path = benchPath(fmt::format("vl-offline-bench-{}.db", rows));
  auto opened = openOrFail(path);
  Store& s = *opened;
  if (*s.Count("chat_messages") == rows) return path;
  fmt::print(stderr, "building a mirror of {} rows in {} (once)...\n", rows, path);
  Lcg rng;
  std::vector<std::string> batch;
  for (int i = 0; i < rows; ++i) {
    batch.push_back(message(rng, i));
    if (batch.size() == 20000 || i + 1 == rows) {
      if (auto r = s.UpsertBatch("chat_messages", batch); r.error) fail(r.error.message());
      batch.clear();
    }
  }
  for (int i = 0; i < kCustomFields; ++i) {
    batch.push_back(fmt::format(R"({{"id":"f{}","name":"{} {}","description":"{}"}})", i, skewedWord(rng),
                                skewedWord(rng), skewedWord(rng)));
  }
  if (auto r = s.UpsertBatch("custom-field", batch); r.error) fail(r.error.message());
  if (auto err = s.SaveSyncState("chat_messages", "", rows)) fail(err.message());
  return path;
}

// A data directory whose data.db holds 1,000,000 rows: chat messages, and 10,000
// agents both as sync stores them (agents, id NUL workspace) and as a live
// `agent get` stores them (agent, bare id A<n>).
std::string localReadHome() {
  constexpr int kRows = 1'000'000, kAgentRows = 10'000;
  const std::string dataDir = benchPath("vl-offline-bench-local");
  auto opened = openOrFail(dataDir + "/data.db");
  Store& s = *opened;
  if (*s.Count("agent") == kAgentRows) return dataDir;
  fmt::print(stderr, "building a mirror of {} rows in {} (once)...\n", kRows, dataDir);
  Lcg rng;
  std::vector<std::string> batch;
  auto flush = [&](std::string_view type) {
    if (auto r = s.UpsertBatch(type, batch); r.error) fail(r.error.message());
    batch.clear();
  };
  for (int i = 0; i < kRows - 2 * kAgentRows; ++i) {
    batch.push_back(message(rng, i));
    if (batch.size() == 20000) flush("chat_messages");
  }
  flush("chat_messages");
  for (int i = 0; i < kAgentRows; ++i) {
    batch.push_back(fmt::format(R"({{"id":"a{}","workspace_id":"w{}","name":"{}"}})", i, i % 40, skewedWord(rng)));
  }
  flush("agents");
  for (int i = 0; i < kAgentRows; ++i) {
    batch.push_back(fmt::format(R"({{"id":"A{}","name":"{}"}})", i, skewedWord(rng)));
  }
  flush("agent");
  if (auto err = s.SaveSyncState("agents", "", kAgentRows)) fail(err.message());
  return dataDir;
}

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system time of the process, which other load on the machine disturbs less
  // Sampled while it runs, when asked for: the resident high-water mark (pages of
  // the memory-mapped mirror included) and the private (anonymous) memory.
  long peakRSSKiB = 0;
  long peakAnonKiB = 0;
  int status = 0;
};

// VmHWM and RssAnon of a running process, in KiB.
std::pair<long, long> memoryKiB(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/status", pid));
  std::string key;
  long hwm = 0, anon = 0, value = 0;
  while (in >> key) {
    if (key == "VmHWM:" && in >> value) hwm = value;
    if (key == "RssAnon:" && in >> value) anon = value;
    in.ignore(1 << 12, '\n');
  }
  return {hwm, anon};
}

// Runs `argv` with its output thrown away; `sample` follows its private memory.
Run run(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool sample = false,
        const std::string& stdinPath = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  Run r;
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) fail("cannot start " + argv[0]);
  posix_spawn_file_actions_destroy(&actions);
  rusage usage{};
  if (sample) {
    while (wait4(pid, &r.status, WNOHANG, &usage) == 0) {
      auto [hwm, anon] = memoryKiB(pid);
      r.peakRSSKiB = std::max(r.peakRSSKiB, hwm);
      r.peakAnonKiB = std::max(r.peakAnonKiB, anon);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  } else {
    wait4(pid, &r.status, 0, &usage);
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) fail(fmt::format("{} failed", fmt::join(argv, " ")));
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Both commands `kRounds` times, alternating; the medians.
std::pair<double, double> interleaved(const std::vector<std::string>& ours, const std::vector<std::string>& theirs,
                                      const std::vector<std::string>& env) {
  run(ours, env);
  run(theirs, env);  // warm the page cache for both
  std::vector<double> a, b;
  for (int i = 0; i < kRounds; ++i) {
    a.push_back(run(ours, env).seconds);
    b.push_back(run(theirs, env).seconds);
  }
  return {median(a), median(b)};
}

std::string matchText(const std::string& query) { return "'\"" + query + "\"'"; }

void benchSearch(const std::string& program, const std::string& db, const std::vector<std::string>& env) {
  for (uint32_t index : {1u, 40u, 700u}) {
    const std::string q = word(index);
    const std::string sql = fmt::format(
        "SELECT t.data FROM \"custom_field\" t JOIN \"custom_field_fts\" ON \"custom_field_fts\".rowid = t.rowid "
        "WHERE \"custom_field_fts\" MATCH {0} ORDER BY \"custom_field_fts\".rank LIMIT 50; "
        "SELECT r.data FROM resources r JOIN resources_fts f ON r.id = f.id AND r.resource_type = f.resource_type "
        "WHERE resources_fts MATCH {0} ORDER BY f.rank LIMIT 50;",
        matchText(q));
    auto [ours, theirs] = interleaved({program, "search", q, "--db", db, "--json"}, {"sqlite3", db, sql}, env);
    fmt::print("search {:<8} {:8.1f} ms   sqlite3 {:8.1f} ms   ratio {:.2f}  (target <= 1.3)\n", q, ours * 1e3,
               theirs * 1e3, ours / theirs);
  }
}

// The median wall and CPU times of `rounds` runs of each command line, taken in turn.
std::vector<std::pair<double, double>> interleavedMedians(const std::vector<std::vector<std::string>>& commands,
                                                          const std::vector<std::string>& env, int rounds) {
  std::vector<std::vector<double>> wall(commands.size()), cpu(commands.size());
  for (const auto& c : commands) run(c, env);  // warm the page cache
  for (int i = 0; i < rounds; ++i) {
    for (size_t c = 0; c < commands.size(); ++c) {
      Run r = run(commands[c], env);
      wall[c].push_back(r.seconds);
      cpu[c].push_back(r.cpuSeconds);
    }
  }
  std::vector<std::pair<double, double>> medians;
  for (size_t c = 0; c < commands.size(); ++c) medians.emplace_back(median(wall[c]), median(cpu[c]));
  return medians;
}

void benchLocalRead(const std::string& program, std::vector<std::string> env) {
  const char* baseline = std::getenv("VL_BENCH_BASELINE");
  const std::string before = baseline ? baseline : program;
  env.push_back("VELMORA_DATA_DIR=" + localReadHome());
  auto get = [](const std::string& binary, const std::string& id) {
    return std::vector<std::string>{binary, "agent", "get", id, "--data-source", "local", "--json"};
  };
  const auto t =
      interleavedMedians({get(before, "A7777"), get(program, "A7777"), get(program, "a7777")}, env, 9 * kRounds);
  const char* labels[] = {"own type (before)", "own type", "sync's type (agents)"};
  for (size_t i = 0; i < t.size(); ++i) {
    fmt::print("agent get, local, {:<21} wall {:7.2f} ms ({:.2f})   cpu {:7.2f} ms ({:.2f}){}\n", labels[i],
               t[i].first * 1e3, t[i].first / t[0].first, t[i].second * 1e3, t[i].second / t[0].second,
               i == 2 ? "  (target <= 1.1)" : "");
  }
}

void benchAnalytics(const std::string& program, const std::string& db, const std::string& smallDB,
                    const std::vector<std::string>& env) {
  const std::string sql =
      "SELECT json_extract(data, '$.agent_id') AS v, COUNT(*) AS n FROM resources "
      "WHERE resource_type = 'chat_messages' GROUP BY v ORDER BY n DESC;";
  auto ours = [&](const std::string& file) {
    return std::vector<std::string>{program,      "analytics", "--type",  "chat_messages",
                                    "--group-by", "agent_id",  "--limit", "0",
                                    "--db",       file,        "--json"};
  };
  auto [a, b] = interleaved(ours(db), {"sqlite3", db, sql}, env);
  fmt::print("analytics group-by    {:8.1f} ms   sqlite3 {:8.1f} ms   ratio {:.2f}  (target <= 2)\n", a * 1e3, b * 1e3,
             a / b);
  for (const std::string& file : {smallDB, db}) {
    Run r = run(ours(file), env, true);
    fmt::print(
        "analytics memory {:>28}: private peak {:6.1f} MiB, resident peak {:6.1f} MiB (mapped file pages "
        "included)\n",
        file, r.peakAnonKiB / 1024.0, r.peakRSSKiB / 1024.0);
  }
}

std::string recordsFile(int records) {
  const std::string path = fmt::format("/tmp/vl-offline-bench-{}.jsonl", records);
  std::ofstream out(path);
  Lcg rng;
  for (int i = 0; i < records; ++i) {
    out << fmt::format(R"({{"name":"{} {}","phone":"+55{}","tags":["{}"],"n":{}}})", skewedWord(rng), skewedWord(rng),
                       11900000000ll + i, skewedWord(rng), i)
        << '\n';
  }
  return path;
}

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

// The same bodies through one reused libcurl handle: what a hand-written loop gets.
// It runs in a process of its own, as the import does, so both pay the same
// switches to the server's process.
void plainCurlLoop(const std::string& url, const std::string& file) {
  auto api = vl::client::loadCurl();
  if (!api) fail(api.error().message());
  const vl::client::CurlApi* curl = *api;
  CURL* h = curl->easy_init();
  curl_slist* headers = curl->slist_append(nullptr, "Content-Type: application/json");
  headers = curl->slist_append(headers, "Authorization: Bearer bench-token-123456");
  headers = curl->slist_append(headers, "Accept: application/json");
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    curl->easy_setopt(h, CURLOPT_URL, url.c_str());
    curl->easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl->easy_setopt(h, CURLOPT_POSTFIELDS, line.c_str());
    curl->easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(line.size()));
    curl->easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard);
    if (curl->easy_perform(h) != CURLE_OK) fail("plain POST failed");
  }
  curl->slist_free_all(headers);
  curl->easy_cleanup(h);
}

void benchImport(const std::string& program, std::vector<std::string> env) {
  httplib::Server server;
  server.set_keep_alive_max_count(1000000);
  server.set_tcp_nodelay(true);  // else each answer waits out a delayed ACK
  std::atomic<long> posts{0};
  server.Post("/contacts", [&](const httplib::Request&, httplib::Response& res) {
    ++posts;
    res.status = 201;
    res.set_content("{}", "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string base = fmt::format("http://127.0.0.1:{}", port);
  env.push_back("VELMORA_BASE_URL=" + base);
  env.push_back("VELMORA_API_TOKEN=bench-token-123456");

  const char* count = std::getenv("VL_BENCH_RECORDS");
  const int records = count ? std::atoi(count) : 100000;
  const std::string file = recordsFile(records);
  std::vector<double> ours, plain;
  for (int i = 0; i < kRounds; ++i) {
    ours.push_back(run({program, "import", "contacts", "-i", file}, env).seconds);
    plain.push_back(run({"/proc/self/exe", "--plain-curl", base + "/contacts", file}, env).seconds);
  }
  const double a = records / median(ours), b = records / median(plain);
  fmt::print("import   {:8.0f} req/s   plain libcurl loop {:8.0f} req/s   ratio {:.2f}  (target >= 0.9)\n", a, b,
             a / b);
  for (int n : {10000, records}) {
    Run r = run({program, "import", "contacts", "-i", recordsFile(n)}, env, true);
    fmt::print("import memory {:>7} records: private peak {:6.1f} MiB, resident peak {:6.1f} MiB (target: flat)\n", n,
               r.peakAnonKiB / 1024.0, r.peakRSSKiB / 1024.0);
  }
  server.stop();
  serving.join();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--plain-curl") {
    plainCurlLoop(argv[2], argv[3]);
    return 0;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string program = argc > 1 ? argv[1] : "build/velmora-il-cli";
  const std::vector<std::string> parts(argv + std::min(argc, 2), argv + argc);
  auto wanted = [&](const std::string& part) {
    return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
  };
  const std::string home = "/tmp/vl-offline-bench-home";
  std::filesystem::create_directories(home);
  const std::vector<std::string> env = {"HOME=" + home, "PATH=/usr/bin:/bin"};
  if (wanted("search")) benchSearch(program, mirror(1'000'000), env);
  if (wanted("analytics")) benchAnalytics(program, mirror(1'000'000), mirror(100'000), env);
  if (wanted("import")) benchImport(program, env);
  if (wanted("local")) benchLocalRead(program, env);
}
