/*
 * Exercises emitSyncHints, which writes a hint line when the local store has no sync record or its
 * data is older than --max-age. It also covers the helpers syncHintRoundAge and
 * syncHintMissingTable. The fixture opens a store in a temporary directory and fixes now, so
 * recorded sync times are exact.
 */
#include "cli/sync_hint.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/run_binary.h"

namespace vl::cli {
namespace {

using namespace std::chrono_literals;

const std::string kNeverSynced =
    "hint: local store has not been synced yet. Run 'velmora-il-cli sync' before trusting local results.\n";

class SyncHintTest : public ::testing::Test {
 protected:
  SyncHintTest() {
    auto opened = store::Store::OpenWithContext(vl::Context(), dir.sub("data.db"), cliutil::WarningWriter());
    EXPECT_TRUE(opened.ok());
    s = std::move(*opened);
  }

  // Records a sync of `type` that happened `ago` before `now`.
  void syncedAgo(const std::string& type, std::chrono::seconds ago) {
    // Replacing the clock on each call makes SaveSyncState stamp the sync at now minus ago.
    s->setClock([this, ago] { return now - ago; });
    ASSERT_FALSE(s->SaveSyncState(type, "", 1));
  }

  std::string hint(std::string_view type, text::Duration maxAge) {
    std::ostringstream out;
    emitSyncHints(&out, s.get(), type, maxAge, now);
    return out.str();
  }

  test::TempDir dir;
  std::unique_ptr<store::Store> s;
  SystemTime now = std::chrono::sys_days(std::chrono::year(2026) / 3 / 1) + 12h;
};

// A maxAge of 0 still reports a missing sync, and a sync of another type does not count. A null
// store gets the same hint, and a null writer is accepted.
TEST_F(SyncHintTest, NeverSynced) {
  EXPECT_EQ(hint("agents", 30min), kNeverSynced);
  EXPECT_EQ(hint("agents", 0s), kNeverSynced);
  syncedAgo("chats", 1min);
  EXPECT_EQ(hint("agents", 30min), kNeverSynced);

  std::ostringstream noStore;
  emitSyncHints(&noStore, nullptr, "agents", 30min, now);
  EXPECT_EQ(noStore.str(), kNeverSynced);
  emitSyncHints(nullptr, s.get(), "agents", 30min, now);
}

// Without the sync_state table the store reads as never synced, for one type and for the empty
// type alike.
TEST_F(SyncHintTest, MirrorWithoutSyncStateTable) {
  {
    auto lease = s->DB().acquire();
    ASSERT_TRUE(lease.ok());
    ASSERT_FALSE(lease->conn().exec("DROP TABLE sync_state"));
  }
  EXPECT_EQ(hint("agents", 30min), kNeverSynced);
  EXPECT_EQ(hint("", 30min), kNeverSynced);
}

// The empty type weighs every type and names the oldest, 2h. A maxAge of 0 turns the check off,
// and the age must be strictly greater than the limit.
TEST_F(SyncHintTest, StaleDataNamesTheOldestAgeAndTheLimit) {
  syncedAgo("agents", 2h);
  syncedAgo("chats", 5min);
  EXPECT_EQ(hint("", 30min),
            "hint: local store data is 2h0m0s old, older than --max-age=30m0s. Run 'velmora-il-cli sync' to "
            "refresh.\n");
  EXPECT_EQ(hint("chats", 30min), "");
  EXPECT_EQ(hint("agents", 0s), "");
  EXPECT_EQ(hint("agents", 2h), "");  // must exceed the limit
  EXPECT_NE(hint("agents", 2h - 1s), "");
}

// Under a minute, ages round to the nearest second, so 45.5s gives 46s. From a minute on they
// round to whole minutes: 89s gives 1m and 90s gives 2m. A negative age keeps its seconds.
TEST(SyncHintRoundAgeTest, MinutesFromOneMinuteElseSeconds) {
  struct Case {
    text::Duration age;
    std::string shown;
  };
  const Case cases[] = {
      {45400ms, "45s"}, {45500ms, "46s"},  {89s, "1m0s"}, {90s, "2m0s"},
      {2h, "2h0m0s"},   {59600ms, "1m0s"}, {400ms, "0s"}, {-90s, "-1m30s"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::formatDuration(syncHintRoundAge(c.age)), c.shown);
}

// The check follows the context chain to the missing sync_state table message.
TEST(SyncHintMissingTableTest, LooksThroughTheChain) {
  EXPECT_TRUE(syncHintMissingTable(Error::context("query", Error::make("no such table: sync_state"))));
  EXPECT_FALSE(syncHintMissingTable(Error::make("database is locked")));
  EXPECT_FALSE(syncHintMissingTable(Error()));
}

}  // namespace
}  // namespace vl::cli
