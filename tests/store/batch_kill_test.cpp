// A process killed in the middle of a batch must leave a sound file that holds
// either the whole batch or none of it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "store/store.h"
#include "store/store_test_util.h"

namespace vl::store {
namespace {

using testing::RawDB;
using testing::TempDir;

constexpr int kItems = 2000;
constexpr int kClockReadsPerItem = 3;  // the generic row's two timestamps and the typed row's

std::vector<std::string> chatMessages() {
  std::vector<std::string> items;
  for (int i = 0; i < kItems; ++i) {
    // About 1 KB each: the batch outgrows SQLite's page cache, so uncommitted pages
    // reach the WAL file before the kill.
    items.push_back(fmt::format(R"({{"id":"m{}","chat_id":"c{}","text":"message number {} about billing {}"}})", i,
                                i % 7, i, std::string(1000, 'x')));
  }
  return items;
}

// In a child process: opens the store and runs the batch. The child reports on
// `out` when its clock has been read `stopAt` times (then waits to be killed) or,
// when the batch returned, with 'd'.
[[noreturn]] void runBatchChild(const std::string& path, int out, int stopAt) {
  auto store = Store::OpenWithContext(Context(), path, cliutil::WarningWriter());
  if (!store) _exit(2);
  int reads = 0;
  (*store)->setClock([&] {
    if (++reads == stopAt) {
      (void)!write(out, "k", 1);
      for (;;) pause();
    }
    return std::chrono::system_clock::now();
  });
  BatchResult result = (*store)->UpsertBatch("chat_messages", chatMessages());
  (void)!write(out, result.error ? "e" : "d", 1);
  for (;;) pause();
}

// Forks the child, kills it once it reports and returns what it reported.
char killChildWhenItReports(const std::string& path, int stopAt) {
  int fds[2];
  if (pipe(fds) != 0) return '?';
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    runBatchChild(path, fds[1], stopAt);
  }
  close(fds[1]);
  char report = '?';
  if (read(fds[0], &report, 1) != 1) report = '?';
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(fds[0]);
  return report;
}

TEST(BatchKillTest, KilledMidBatchKeepsAllOrNothing) {
  const int lastRead = kItems * kClockReadsPerItem;
  struct Case {
    int stopAt;  // 0: never stop, kill after the batch returned
    char report;
    int rows;
  };
  const Case cases[] = {{1, 'k', 0}, {lastRead / 2, 'k', 0}, {lastRead, 'k', 0}, {0, 'd', kItems}};
  std::uintmax_t walBeforeBatch = 0;
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.file("data.db");
    ASSERT_EQ(killChildWhenItReports(path, c.stopAt), c.report) << c.stopAt;
    std::uintmax_t wal = std::filesystem::file_size(path + "-wal");
    if (c.stopAt == 1) walBeforeBatch = wal;
    if (c.stopAt == lastRead) {
      EXPECT_GT(wal, walBeforeBatch) << "the uncommitted batch never reached the file";
    }
    RawDB raw(path);
    EXPECT_EQ(raw.scalar("PRAGMA integrity_check"), "ok") << c.stopAt;
    raw.exec("INSERT INTO resources_fts(resources_fts) VALUES('integrity-check')");
    EXPECT_EQ(raw.count("SELECT COUNT(*) FROM resources"), c.rows) << c.stopAt;
    EXPECT_EQ(raw.count("SELECT COUNT(*) FROM resources_fts"), c.rows) << c.stopAt;
    EXPECT_EQ(raw.count("SELECT COUNT(*) FROM chat_messages"), c.rows) << c.stopAt;
  }
}

}  // namespace
}  // namespace vl::store
