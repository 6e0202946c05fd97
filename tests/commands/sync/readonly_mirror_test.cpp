// The offline readers over a mirror they may not write: a file of mode 0400, a
// folder of mode 0500 (where SQLite cannot make the WAL's shared-memory file), or
// both. Each reader answers exactly as it does over a writable mirror, and a mirror
// that needs a migration says so without advice that cannot help. Under root the
// program runs as an unprivileged user, so the modes bind it as they bind anyone.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "commands/sync/offline_fixture.h"
#include "support/run_binary.h"

namespace vl::commands::sync {
namespace {

namespace fs = std::filesystem;
using test::contains;
using test::joinArgs;
using test::RunResult;

// What a reader prints that cannot depend on the mirror's modes.
std::string comparable(const std::vector<std::string>& args, const std::string& out) {
  if (args.front() != "doctor") return out;
  // The doctor's other checks time a request; its mirror report is what counts here,
  // less the staleness, which grows while the runs go on (a slow build takes minutes).
  size_t start = out.find("\"cache\": {");
  std::string report = start == std::string::npos ? out : out.substr(start, out.find('}', start) - start);
  static const std::regex staleness(R"("staleness": "[^"]*")");
  return std::regex_replace(report, staleness, R"("staleness": "")");
}

class ReadOnlyMirror : public ::testing::Test {
 protected:
  ReadOnlyMirror() {
    auto mirror = service.openMirror();
    if (!mirror) return;
    fill(*mirror);
    ignoreError(mirror->Close(), "a failed close shows in the readers' answers");
  }
  ~ReadOnlyMirror() override { setModes(0700, 0600); }

  static void fill(store::Store& mirror) {
    const std::pair<std::string, std::string> rows[] = {
        {"agents", R"({"id":"a1","workspace_id":"w1","name":"Refund helper","active":true})"},
        {"chats", R"({"id":"c1","workspace_id":"w1","title":"Refund for order 7","humanTalk":true,"unreadCount":2})"},
        {"chat_messages", R"({"id":"m1","chat_id":"c1","agent_id":"a1","text":"refund sent"})"},
        {"interactions", R"({"id":"i1","workspace_id":"w1","status":"finished","agent_id":"a1"})"},
    };
    for (const auto& [type, json] : rows) {
      EXPECT_FALSE(mirror.UpsertBatch(type, {json}).error);
      EXPECT_FALSE(mirror.SaveSyncState(type, "", 1));
    }
  }

  // The home and everything in it belongs to the user the program runs as.
  void handOver() { ASSERT_TRUE(test::handOverTree(service.home.path())); }

  void setModes(mode_t folder, mode_t file) {
    ::chmod(mirrorFolder().c_str(), folder);
    ::chmod(service.mirrorPath().c_str(), file);
  }

  std::string mirrorFolder() const { return fs::path(service.mirrorPath()).parent_path().string(); }

  // The WAL's side files, which a read-only reader may leave behind; each case starts without them.
  void removeSideFiles() {
    setModes(0700, 0600);
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(service.mirrorPath() + suffix);
  }

  RunResult run(const std::vector<std::string>& args) const {
    test::RunOptions options = service.options();
    options.unprivileged = true;
    return test::runBinary(args, options);
  }

  test::OfflineService service;
};

const std::vector<std::vector<std::string>> kReaders = {
    {"search", "refund"},       {"analytics", "--type", "chats"},
    {"analytics", "--json"},    {"workspace", "chats", "get", "w1", "--data-source", "local"},
    {"handoff", "queue"},       {"conversations", "search", "refund"},
    {"interactions", "digest"}, {"agent", "health", "--data-source", "local"},
    {"workflow", "status"},     {"doctor", "--json"},
};

TEST_F(ReadOnlyMirror, EveryReaderAnswersAsOverAWritableMirror) {
  handOver();
  std::map<std::vector<std::string>, RunResult> writable;
  for (const auto& args : kReaders) writable[args] = run(args);
  const std::string before = test::readTextFile(service.mirrorPath());

  struct Modes {
    const char* name;
    mode_t folder, file;
  };
  for (const Modes& m : {Modes{"folder 0500", 0500, 0600}, Modes{"file 0400", 0700, 0400},
                         Modes{"folder 0500, file 0400", 0500, 0400}}) {
    SCOPED_TRACE(m.name);
    removeSideFiles();
    setModes(m.folder, m.file);
    if (::geteuid() != 0 && ::access(mirrorFolder().c_str(), W_OK) == 0) GTEST_SKIP() << "modes do not bind this user";
    for (const auto& args : kReaders) {
      SCOPED_TRACE(joinArgs(args));
      const RunResult& expected = writable[args];
      RunResult r = run(args);
      EXPECT_EQ(r.exitCode, expected.exitCode) << r.err;
      EXPECT_EQ(r.err, expected.err);
      EXPECT_EQ(comparable(args, r.out), comparable(args, expected.out));
    }
  }
  setModes(0700, 0600);
  EXPECT_EQ(test::readTextFile(service.mirrorPath()), before);
  // The table has something to compare: the readers found the rows.
  EXPECT_TRUE(contains(writable[kReaders[0]].out, "\"id\": \"c1\""));
  EXPECT_TRUE(contains(writable[{"handoff", "queue"}].out, "\"c1\""));
}

TEST_F(ReadOnlyMirror, OneThatNeedsAMigrationSaysSo) {
  {
    auto mirror = service.openMirror();
    ASSERT_TRUE(mirror);
    auto lease = mirror->DB().acquire();
    ASSERT_TRUE(lease.ok());
    ASSERT_FALSE(lease->conn().exec("PRAGMA user_version = 3"));
  }
  handOver();
  setModes(0500, 0400);
  if (::geteuid() != 0 && ::access(mirrorFolder().c_str(), W_OK) == 0) GTEST_SKIP() << "modes do not bind this user";
  const std::string cause = "the mirror at " + service.mirrorPath() +
                            " is at schema version 3 and needs a migration to version 4, but it cannot be written: ";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"search", "refund"}, "Error: opening local database: " + cause},
      {{"analytics"}, "Error: opening local database: " + cause},
      {{"handoff", "queue"}, "Error: opening database: " + cause},
      {{"workflow", "status"}, "Error: opening store: " + cause},
  };
  for (const auto& [args, err] : cases) {
    SCOPED_TRACE(joinArgs(args));
    RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.starts_with(err)) << r.err;
    EXPECT_FALSE(contains(r.err, "Run 'velmora-il-cli sync'")) << r.err;
  }
  RunResult doctor = run({"doctor", "--json"});
  EXPECT_TRUE(contains(doctor.out, "\"error\": \"" + cause)) << doctor.out;
}

}  // namespace
}  // namespace vl::commands::sync
