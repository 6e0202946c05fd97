// `doctor` against a 1 GB mirror and against an empty one: the report reads the
// mirror's size, schema version and sync_state only, so the two must cost about the
// same (target: the large mirror within 1.2x of the empty one).
//
// The large mirror is built once under $VL_BENCH_DIR (default /tmp/vl-doctor-bench)
// and reused by later runs. The probe goes to a port where nothing listens, the
// same for both.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include "in_process.h"
#include "store/store.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kTargetBytes = int64_t{1} << 30;
constexpr size_t kRowBytes = 64 * 1024;

fs::path benchDir() {
  const char* dir = std::getenv("VL_BENCH_DIR");
  return dir && *dir ? fs::path(dir) : fs::path("/tmp/vl-doctor-bench");
}

// A port on 127.0.0.1 that refuses connections.
int refusingPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

void fail(const vl::Error& err, std::string_view what) {
  fmt::print(stderr, "{}: {}\n", what, err.message());
  std::exit(1);
}

// A mirror of `bytes` bytes of resources rows and a dozen sync_state rows.
void buildMirror(const fs::path& db, int64_t bytes) {
  auto store = vl::store::Store::OpenWithContext(vl::Context(), db.string(), vl::cliutil::WarningWriter());
  if (!store) fail(store.error(), "opening the mirror");
  auto session = (*store)->beginWrite();
  auto tx = vl::store::Transaction::begin(session->conn());
  auto insert = tx->conn().prepare("INSERT INTO resources (id, resource_type, data) VALUES (?, 'chats', ?)");
  const std::string data = fmt::format("{{\"id\":\"x\",\"blob\":\"{}\"}}", std::string(kRowBytes, 'a'));
  for (int64_t i = 0; i * static_cast<int64_t>(kRowBytes) < bytes; ++i) {
    insert->reset();
    insert->bindText(1, fmt::format("r{}", i)).bindText(2, data);
    if (auto err = insert->run()) fail(err, "filling the mirror");
  }
  for (const char* type : {"agents", "channels", "chats", "chat_messages", "contacts", "custom_field", "intentions",
                           "interactions", "workspaces", "workspace_search", "agent_search", "tools"}) {
    auto state = tx->conn().prepare(
        "INSERT INTO sync_state (resource_type, last_cursor, last_synced_at, total_count) "
        "VALUES (?, '', strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), 1000)");
    state->bindText(1, type);
    if (auto err = state->run()) fail(err, "filling sync_state");
  }
  if (auto err = tx->commit()) fail(err, "committing the mirror");
}

// A home whose mirror holds `bytes` bytes (none: no rows at all).
fs::path homeWithMirror(std::string_view name, int64_t bytes) {
  const fs::path home = benchDir() / name;
  const fs::path db = home / ".local/share/velmora-il-cli/data.db";
  if (!fs::exists(db) || static_cast<int64_t>(fs::file_size(db)) < bytes) {
    fs::remove_all(home);
    buildMirror(db, bytes);
  }
  return home;
}

void runDoctor(benchmark::State& state, const fs::path& home) {
  const std::string baseURL = fmt::format("http://127.0.0.1:{}", refusingPort());
  const vl::cliutil::Env env = vl::bench::onlyVars({{"HOME", home.string()}, {"VELMORA_BASE_URL", baseURL}});
  for (auto _ : state) {
    size_t bytes = 0;
    if (auto failed = vl::bench::runCommandLine(env, {"doctor", "--json"}, &bytes)) fail(failed, "doctor");
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["mirror_MiB"] =
      static_cast<double>(fs::file_size(home / ".local/share/velmora-il-cli/data.db")) / (1 << 20);
}

void BM_DoctorEmptyMirror(benchmark::State& state) { runDoctor(state, homeWithMirror("empty", 0)); }
void BM_Doctor1GBMirror(benchmark::State& state) { runDoctor(state, homeWithMirror("large", kTargetBytes)); }

BENCHMARK(BM_DoctorEmptyMirror)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Doctor1GBMirror)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
