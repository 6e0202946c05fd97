/*
 * Drives Store::UpsertBatch on a fresh file per test. Each test reads the outcome back through a
 * second raw connection, through the warnings the store writes, and, for savepoints, through a
 * statement trace. Per item, the batch writes a resources row, a full-text row and, for types with
 * a typed table, a typed row in its own savepoint, all inside one transaction. The tests pin how
 * skipped items are counted and reported, how dependent items are keyed, which failures roll back
 * one item or the whole batch, and how savepoints are named.
 */
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/store.h"
#include "store/store_test_util.h"
#include "store/typed_tables.h"

namespace vl::store {
namespace {

using namespace std::string_literals;
using testing::RawDB;
using testing::TempDir;

class BatchUpsertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = testing::openStore(dir.file("data.db"),
                               cliutil::WarningWriter([this](std::string_view text) { warnings += text; }));
    ASSERT_TRUE(store);
  }

  BatchResult batch(std::string_view type, const std::vector<std::string>& items) {
    // Cleared before every batch, so a case compares only the warning text of its own batch.
    warnings.clear();
    return store->UpsertBatch(type, items);
  }

  int64_t count(const std::string& sql) { return raw.count(sql); }

  TempDir dir;
  std::string warnings;  // what the store wrote on its warning writer during the last batch
  std::unique_ptr<Store> store;
  // A second connection on the same file as store. It is used to count rows and to install
  // triggers and tables behind the store's back.
  RawDB raw{dir.file("data.db")};
};

TEST_F(BatchUpsertTest, CountsAndWarnsAboutSkippedItems) {
  struct Case {
    std::vector<std::string> items;
    int stored, withoutID;
    std::string warning;
  };
  // A warning is written when fewer than half of the items were stored, that is when total < 2 x
  // skipped. First case: 4 < 2 x 3. Fourth case: 3 < 2 x 2. Undecodable items count among the
  // skipped ones in the warning but not in withoutID, which counts decoded items lacking an id. An
  // empty batch warns about nothing and returns no error.
  const Case cases[] = {
      {{R"({"id":"a"})", "{}", "{}", "{}"},
       1,
       3,
       "warning: 3/4 things items returned but not cached locally (no extractable ID field; offline lookup against "
       "these rows will be incomplete; live queries unaffected)\n"},
      {{R"({"id":"a"})", R"({"id":"b"})", "{}", "not json"}, 2, 1, ""},  // 4 is not less than 2 x 2
      {{"null"}, 0, 1, "warning: 1/1 things items returned but not cached locally"},
      {{"[1]", R"({"x":1})", R"({"id":"c"})"}, 1, 1, "warning: 2/3 things items"},  // undecodable counts in the warning
      {{}, 0, 0, ""},
  };
  for (const Case& c : cases) {
    BatchResult r = batch("things", c.items);
    EXPECT_FALSE(r.error) << r.error.message();
    EXPECT_EQ(r.stored, c.stored);
    EXPECT_EQ(r.withoutID, c.withoutID);
    if (c.warning.empty()) {
      EXPECT_EQ(warnings, "");
    } else {
      // The warning continues past the fixed prefix, so only its start is compared.
      EXPECT_TRUE(warnings.starts_with(c.warning)) << warnings;
    }
  }
}

// chat_messages rows are keyed by id plus chat_id. One id under two chats therefore makes two
// resources rows and two full-text rows, and ListIDs returns the storage ids with the zero byte.
TEST_F(BatchUpsertTest, DependentItemsUnderTwoParentsAreTwoRows) {
  BatchResult r = batch("chat_messages", {R"({"id":"m1","chat_id":"c1"})", R"({"id":"m1","chat_id":"c2"})"});
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(r.stored, 2);
  auto ids = store->ListIDs("chat_messages");
  ASSERT_TRUE(ids.ok());
  std::sort(ids->begin(), ids->end());
  EXPECT_EQ(*ids, (std::vector<std::string>{"m1\0c1"s, "m1\0c2"s}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM resources WHERE resource_type = 'chat_messages'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM resources_fts"), 2);

  // The same object twice in one batch: the later one wins in every table.
  ASSERT_FALSE(batch("chat_messages",
                     {R"({"id":"m1","chat_id":"c1","text":"draft"})", R"({"id":"m1","chat_id":"c1","text":"final"})"})
                   .error);
  // The second batch replaces the existing m1/c1 row instead of adding one, so the full-text count
  // stays 2.
  EXPECT_EQ(count("SELECT COUNT(*) FROM resources_fts"), 2);
  EXPECT_EQ(store->Search("draft", 0)->size(), 0u);
  EXPECT_EQ(store->Search("final", 0)->size(), 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM chat_messages WHERE data LIKE '%final%'"), 1);
}

// An active item without agent_id fails its typed write, but its generic row stays and still
// counts in stored. That is why Get finds a1 while the active table holds one row.
TEST_F(BatchUpsertTest, TypedFailureKeepsTheGenericRowAndWarns) {
  BatchResult r = batch("active", {R"({"id":"a1"})", R"({"id":"a2","agent_id":"g1"})"});
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(r.stored, 2);
  EXPECT_EQ(warnings, "warning: 1/2 active items: typed-table upsert failed; generic resources rows preserved\n");
  EXPECT_EQ(count("SELECT COUNT(*) FROM resources WHERE resource_type = 'active'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM active"), 1);
  EXPECT_TRUE(store->Get("active", "a1").ok());
}

// A typed table is chosen by the exact type name. custom_field and send-message write only generic
// rows, and the zero sum shows neither reached those tables. "custom-field" reaches the
// custom_field table and its full-text search.
TEST_F(BatchUpsertTest, OnlyTheExactTypeNameReachesATypedTable) {
  ASSERT_FALSE(batch("custom_field", {R"({"id":"f1","name":"Plan"})"}).error);
  ASSERT_FALSE(batch("send-message", {R"({"id":"s1","chat_id":"c1"})"}).error);
  EXPECT_EQ(count("SELECT COUNT(*) FROM resources"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM custom_field") + count("SELECT COUNT(*) FROM send_message"), 0);
  ASSERT_FALSE(batch("custom-field", {R"({"id":"f1","name":"Plan"})"}).error);
  EXPECT_EQ(count("SELECT COUNT(*) FROM custom_field"), 1);
  auto hits = store->SearchCustomField("plan", 0);
  ASSERT_TRUE(hits.ok());
  EXPECT_EQ(hits->size(), 1u);
}

// Both calls give the parent workspace_id, but their ids differ. The batch goes through
// ExtractResourceID, which prefers name and gives n1. UpsertTyped prefers slug and gives s1. The
// result is two rows for one object.
TEST_F(BatchUpsertTest, BatchAndTypedUpsertUseTheirOwnIdentifierRules) {
  const std::string item = R"({"slug":"s1","name":"n1","workspace_id":"w1"})";
  ASSERT_FALSE(batch("agents", {item}).error);
  ASSERT_FALSE(store->UpsertTyped(*findTypedTable("agents"), item));
  auto ids = store->ListIDs("agents");
  ASSERT_TRUE(ids.ok());
  std::sort(ids->begin(), ids->end());
  EXPECT_EQ(*ids, (std::vector<std::string>{"n1\0w1"s, "s1\0w1"s}));
}

// The trigger aborts the second item. The error names type/id and the database message, and stored
// reports the one item written before the failure. The whole transaction is rolled back from every
// table, and a later batch still succeeds, so no transaction is left open.
TEST_F(BatchUpsertTest, GenericFailureRollsBackTheWholeBatch) {
  raw.exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON resources WHEN new.id = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  BatchResult r = batch("chats", {R"({"id":"ok","workspace_id":"w"})", R"({"id":"bad"})", R"({"id":"later"})"});
  ASSERT_TRUE(r.error);
  EXPECT_TRUE(r.error.message().starts_with("upserting chats/bad: refused")) << r.error.message();
  EXPECT_EQ(r.stored, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM resources"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM chats"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM resources_fts"), 0);
  EXPECT_FALSE(batch("chats", {R"({"id":"ok","workspace_id":"w"})"}).error);  // the store stays usable
}

// The failure surfaces only at COMMIT, after every item was processed. stored drops to 0 because
// nothing was kept, yet withoutID and the typed-failure warning for a1 are still reported.
TEST_F(BatchUpsertTest, FailedCommitStoresNothingAndStillWarns) {
  // A deferred foreign key that every inserted row violates is only checked at COMMIT.
  raw.exec("CREATE TABLE owner (id TEXT PRIMARY KEY)");
  raw.exec("CREATE TABLE claim (owner TEXT REFERENCES owner(id) DEFERRABLE INITIALLY DEFERRED)");
  raw.exec("CREATE TRIGGER claim_all AFTER INSERT ON resources BEGIN INSERT INTO claim VALUES ('nobody'); END");
  BatchResult r = batch("active", {R"({"id":"a1"})", "{}"});
  ASSERT_TRUE(r.error);
  EXPECT_NE(r.error.message().find("FOREIGN KEY constraint failed"), std::string::npos) << r.error.message();
  EXPECT_EQ(r.stored, 0);
  EXPECT_EQ(r.withoutID, 1);
  EXPECT_NE(warnings.find("warning: 1/2 active items: typed-table upsert failed"), std::string::npos);
  EXPECT_EQ(count("SELECT COUNT(*) FROM resources"), 0);
}

// The full-text rows are written in another order than the items: an id given
// twice is still found by its last text alone.
TEST_F(BatchUpsertTest, FullTextRowsFollowTheLastCopyOfEachItem) {
  std::vector<std::string> items;
  for (int i = 0; i < 50; ++i) items.push_back(R"({"id":"c)" + std::to_string(i) + R"(","title":"plain"})");
  items.push_back(R"({"id":"c7","title":"alpha"})");
  items.push_back(R"({"id":"c7","title":"gamma"})");
  ASSERT_FALSE(batch("chats", items).error);
  // The fifty distinct ids give fifty rows, and c7's row is replaced twice. plain therefore
  // matches 49 rows, alpha matches none, and gamma matches only c7.
  EXPECT_EQ(count("SELECT COUNT(*) FROM resources_fts"), 50);
  EXPECT_EQ(store->Search("alpha", 0)->size(), 0u);
  EXPECT_EQ(store->Search("gamma", 0)->size(), 1u);
  EXPECT_EQ(store->Search("plain", 0)->size(), 49u);
}

// Every savepoint statement that the store's connection runs.
class SavepointTrace {
 public:
  // Borrows a pooled connection only to reach its raw handle. The lease ends with the constructor,
  // but the hook stays on the handle until the destructor removes it. If acquire fails, db_ stays
  // null and statements stays empty.
  explicit SavepointTrace(Store& store) {
    auto lease = store.DB().acquire();
    if (!lease) return;
    db_ = lease->conn().raw();
    sqlite3_trace_v2(
        db_, SQLITE_TRACE_STMT,
        [](unsigned, void* ctx, void* stmt, void*) {
          std::string sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
          if (sql.find("SAVEPOINT") != std::string::npos) static_cast<std::vector<std::string>*>(ctx)->push_back(sql);
          return 0;
        },
        &statements);
  }
  // The hook holds the address of this object's statements. A copy would share the handle but not
  // the vector, and both destructors would remove the hook.
  SavepointTrace(const SavepointTrace&) = delete;
  SavepointTrace& operator=(const SavepointTrace&) = delete;
  // Removing the hook keeps the callback from writing into a vector that no longer exists.
  ~SavepointTrace() {
    if (db_) sqlite3_trace_v2(db_, 0, nullptr, nullptr);
  }
  std::vector<std::string> statements;

 private:
  sqlite3* db_ = nullptr;
};

// The savepoint of each item is named after its position among all items, in
// every batch alike.
TEST_F(BatchUpsertTest, SavepointsAreNamedByItemPosition) {
  SavepointTrace trace(*store);
  // Only items with an id got a savepoint here, named by their index in the items: 1 and 2, not 0
  // and 1. The second batch repeats the same names, so numbering does not carry over between
  // batches.
  const std::vector<std::string> named = {"SAVEPOINT il_typed_1", "RELEASE SAVEPOINT il_typed_1",
                                          "SAVEPOINT il_typed_2", "RELEASE SAVEPOINT il_typed_2"};
  ASSERT_FALSE(batch("things", {"{}", R"({"id":"a"})", R"({"id":"b"})"}).error);
  EXPECT_EQ(trace.statements, named);
  trace.statements.clear();
  ASSERT_FALSE(batch("things", {"{}", R"({"id":"c"})", R"({"id":"d"})"}).error);
  EXPECT_EQ(trace.statements, named);
}

// Typed failures early and late in a long batch, twice: each rolls back its own
// savepoint only.
TEST_F(BatchUpsertTest, TypedFailuresRollBackTheirOwnSavepointAtAnyPosition) {
  std::vector<std::string> items;
  for (int i = 0; i < 200; ++i) {
    bool withoutAgent = i == 5 || i == 150;
    // Items 5 and 150 lack agentId and fail their typed write. The others give agentId, which the
    // typed write finds as the camel spelling of agent_id.
    items.push_back(R"({"id":"a)" + std::to_string(i) + (withoutAgent ? R"("})" : R"(","agentId":"g1"})"));
  }
  for (int round = 0; round < 2; ++round) {
    SavepointTrace trace(*store);
    BatchResult r = batch("active", items);
    ASSERT_FALSE(r.error) << r.error.message();
    EXPECT_EQ(r.stored, 200);
    EXPECT_NE(warnings.find("warning: 2/200 active items: typed-table upsert failed"), std::string::npos);
    EXPECT_EQ(std::count(trace.statements.begin(), trace.statements.end(), "ROLLBACK TO SAVEPOINT il_typed_5"), 1);
    EXPECT_EQ(std::count(trace.statements.begin(), trace.statements.end(), "ROLLBACK TO SAVEPOINT il_typed_150"), 1);
    // 200 SAVEPOINT plus 200 RELEASE statements, plus the two ROLLBACK TO, gives 402. A
    // rolled-back item is still released. The second round replaces the same ids, so the row
    // counts stay 200 and 198.
    EXPECT_EQ(trace.statements.size(), 200u * 2 + 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM resources WHERE resource_type = 'active'"), 200);
    EXPECT_EQ(count("SELECT COUNT(*) FROM active"), 198);
  }
}

}  // namespace
}  // namespace vl::store
