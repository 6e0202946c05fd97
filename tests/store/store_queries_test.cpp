/*
 * Tests the store's query side against a real database file in a temporary directory: upserts and
 * their full-text rows, lookups by storage id and API id, list order, scans, search and its
 * filters, sync state and field listings. QueriesTest opens a fresh store for each test, with a
 * warnings sink and a clock that reads its now member, so tests move now forward between writes to
 * give rows distinct times. RawDB opens the same file directly, to inspect tables or to break them
 * and see how the store reacts. MirrorWithoutUpdatedAt builds an old-layout file by hand before
 * any store opens it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <tuple>

#include <fmt/core.h>

#include "store/fulltext.h"
#include "store_test_util.h"

namespace vl::store {
namespace {

using namespace std::chrono_literals;
using testing::RawDB;
using testing::TempDir;

class QueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each text the store writes is appended to warnings as given, newlines included, so tests can
    // look for whole warning lines in it.
    store = testing::openStore(dir.file("data.db"),
                               cliutil::WarningWriter([this](std::string_view text) { warnings += text; }));
    ASSERT_TRUE(store);
    // The clock is read at each call, so changing now changes the time recorded by the next write.
    store->setClock([this] { return now; });
  }
  // On failure, ASSERT_FALSE only returns from this helper; the calling test keeps running.
  void upsert(std::string_view type, std::string_view id, std::string_view json) {
    Error err = store->Upsert(type, id, json);
    ASSERT_FALSE(err) << err.message();
  }
  // On error this records a non-fatal failure and returns an empty list, so callers can compare
  // sizes without checking the result first.
  std::vector<std::string> search(std::string_view text, int limit = 0, std::vector<std::string> types = {}) {
    auto rows = store->Search(text, limit, types);
    EXPECT_TRUE(rows.ok()) << rows.error().message();
    return rows.ok() ? *rows : std::vector<std::string>{};
  }

  // Declared before store, so it is destroyed after it: members are destroyed in reverse order,
  // which closes the store before the directory goes.
  TempDir dir;
  std::string warnings;  // what the store wrote on its warning writer
  std::unique_ptr<Store> store;
  // A fixed start at whole minutes, so the times stored in rows can be compared as exact strings.
  std::chrono::system_clock::time_point now = std::chrono::sys_days(std::chrono::year(2025) / 1 / 31) + 9h + 5min;
};

TEST_F(QueriesTest, UpsertReplacesTheRowAndItsFullTextRow) {
  upsert("agents", "a1", R"({"id":"a1","name":"first draft"})");
  // One minute later, so the check below shows that the rewrite's time replaced the first write's
  // time in both columns.
  now += 1min;
  upsert("agents", "a1", R"({"id":"a1","name":"second version"})");
  EXPECT_EQ(*store->Get("agents", "a1"), R"({"id":"a1","name":"second version"})");
  EXPECT_EQ(*store->Count("agents"), 1);
  EXPECT_TRUE(search("draft").empty());
  EXPECT_EQ(search("second").size(), 1u);

  RawDB raw(dir.file("data.db"));
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM resources_fts"), 1);
  EXPECT_EQ(raw.scalar("SELECT synced_at || ' ' || updated_at FROM resources"),
            "2025-01-31T09:06:00Z 2025-01-31T09:06:00Z");
  // The full-text rowid is derived from type and id, so a rewrite lands on the same rowid instead
  // of adding a second row.
  EXPECT_EQ(raw.scalar("SELECT rowid FROM resources_fts"), std::to_string(ftsRowID("agents", "a1")));
}

TEST_F(QueriesTest, StorageIDsWithAZeroByteStayApart) {
  // The (pointer, length) constructor keeps the bytes after the zero byte, which a plain literal
  // would cut off.
  std::string m1c1("m1\0c1", 5), m1c2("m1\0c2", 5);
  upsert("chat_messages", m1c1, R"({"id":"m1","chat_id":"c1"})");
  upsert("chat_messages", m1c2, R"({"id":"m1","chat_id":"c2"})");
  EXPECT_EQ(*store->Count("chat_messages"), 2);
  EXPECT_EQ(*store->Get("chat_messages", m1c2), R"({"id":"m1","chat_id":"c2"})");
  // The same pair of ids under a second type also stays as two distinct ids in ListIDs.
  upsert("messages", m1c1, "{}");
  upsert("messages", m1c2, "{}");
  auto ids = *store->ListIDs("messages");
  // ListIDs promises no order, so the result is sorted before comparing.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{m1c1, m1c2}));
}

TEST_F(QueriesTest, FullTextFailuresOnlyWarn) {
  RawDB raw(dir.file("data.db"));
  // With the full-text table gone, both removing the old full-text row and inserting the new one
  // fail, but the row itself must still be written.
  raw.exec("DROP TABLE resources_fts");
  Error err = store->Upsert("chats", "c1", R"({"t":"kept anyway"})");
  EXPECT_FALSE(err) << err.message();
  EXPECT_EQ(*store->Get("chats", "c1"), R"({"t":"kept anyway"})");
  // rfind at position 0 checks that warnings starts with the cleanup failure; the update failure
  // follows on its own line.
  EXPECT_EQ(warnings.rfind("warning: FTS index cleanup failed: no such table: resources_fts", 0), 0u) << warnings;
  EXPECT_NE(warnings.find("\nwarning: FTS index update failed: no such table: resources_fts"), std::string::npos)
      << warnings;
}

TEST_F(QueriesTest, GetOfAMissingRowIsTheNoRowsError) {
  auto row = store->Get("agents", "nope");
  ASSERT_FALSE(row.ok());
  EXPECT_TRUE(row.error().is(ErrNoRows()));
}

// An object is found by its API id under any parent, and only that object: ids
// that merely begin with it, and rows of other types, stay out.
TEST_F(QueriesTest, GetByAPIIDFindsTheObjectUnderAnyParent) {
  upsert("agents", std::string("a1\0w1", 5), R"({"id":"a1","p":"w1"})");
  upsert("agents", "a10", R"({"id":"a10"})");
  upsert("agents", "a1x", R"({"id":"a1x"})");
  // Here 'a' is the API id and 'a1' is the parent part, so a lookup of a1 must not match the text
  // after the zero byte.
  upsert("agents", std::string("a\0a1", 4), R"({"id":"a"})");
  upsert("agent", "a2", R"({"id":"a2"})");
  EXPECT_EQ(*store->GetByAPIID("agents", "a1"), R"({"id":"a1","p":"w1"})");
  EXPECT_EQ(*store->GetByAPIID("agents", "a10"), R"({"id":"a10"})");
  EXPECT_EQ(*store->GetByAPIID("agent", "a2"), R"({"id":"a2"})");
  // a2 exists only under agent, a1 only under agents, and w1 only as a parent part; 'a1\x01'
  // differs from 'a1\0w1' right after a1, so a match needs the zero byte itself.
  for (auto [type, id] : {std::pair{"agents", "a2"}, {"agent", "a1"}, {"agents", "w1"}, {"agents", "a1\x01"}}) {
    auto row = store->GetByAPIID(type, id);
    ASSERT_FALSE(row.ok()) << type << " " << id;
    EXPECT_TRUE(row.error().is(ErrNoRows()));
  }
  EXPECT_EQ(*store->GetByAPIID("agents", "a"), R"({"id":"a"})");

  // Under two parents, the one stored last answers; a row under the id itself
  // answers before any parent's, however recent.
  now += 1s;
  // Stored one second after w1, so this row answers for a1.
  upsert("agents", std::string("a1\0w2", 5), R"({"id":"a1","p":"w2"})");
  EXPECT_EQ(*store->GetByAPIID("agents", "a1"), R"({"id":"a1","p":"w2"})");
  // From here on, a row under the bare id wins over every parent row.
  upsert("agents", "a1", R"({"id":"a1"})");
  now += 1s;
  // A parent row stored even later does not displace the bare-id row.
  upsert("agents", std::string("a1\0w3", 5), R"({"id":"a1","p":"w3"})");
  EXPECT_EQ(*store->GetByAPIID("agents", "a1"), R"({"id":"a1"})");
}

// A mirror an older release made, without updated_at: one agent under its own
// type, and under sync's type the same agent and another under a workspace.
class MirrorWithoutUpdatedAt : public ::testing::Test {
 protected:
  void SetUp() override {
    RawDB raw(path);
    // The table has no updated_at column, and the inserts leave synced_at unset, so a store
    // reading this file sees no time on any row.
    raw.exec(
        "CREATE TABLE resources (id TEXT NOT NULL, resource_type TEXT NOT NULL, data JSON NOT NULL, "
        "synced_at DATETIME, PRIMARY KEY (resource_type, id))");
    // char(0) puts the zero byte into an id from SQL, matching how storage ids join an API id and
    // a parent.
    raw.exec(
        "INSERT INTO resources (id, resource_type, data) VALUES "
        R"(('a1', 'agent', '{"id":"a1","name":"helper"}'),)"
        R"(('a1' || char(0) || 'w1', 'agents', '{"id":"a1","name":"helper","w":1}'),)"
        R"(('a2' || char(0) || 'w1', 'agents', '{"id":"a2"}'))");
  }
  TempDir dir;
  // path uses dir, which is declared first and so is built first.
  const std::string path = dir.file("old.db");
};

// Opened read-only as local reads open it: found by the id itself and under a parent.
TEST_F(MirrorWithoutUpdatedAt, GetByAPIIDFindsItsRows) {
  auto store = Store::OpenReadOnlyContext(Context(), path, cliutil::WarningWriter());
  ASSERT_TRUE(store.ok()) << store.error().message();
  // One lookup by bare id under agent; two under agents, where each id exists only with parent w1
  // after a zero byte.
  for (auto [type, id, data] : {std::tuple{"agent", "a1", R"({"id":"a1","name":"helper"})"},
                                {"agents", "a1", R"({"id":"a1","name":"helper","w":1})"},
                                {"agents", "a2", R"({"id":"a2"})"}}) {
    auto row = (*store)->GetByAPIID(type, id);
    ASSERT_TRUE(row.ok()) << type << " " << id << ": " << row.error().message();
    EXPECT_EQ(*row, data);
  }
  // a3 is stored under no type.
  auto missing = (*store)->GetByAPIID("agents", "a3");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().is(ErrNoRows())) << missing.error().message();
}

// Migrated as a search opens it: each hit comes with its row, the row stored later
// listing first.
TEST_F(MirrorWithoutUpdatedAt, SearchHitsCarryTheirRows) {
  auto store = testing::openStore(path);
  ASSERT_TRUE(store);
  // Only the two rows whose data holds 'helper' are hit; a2 has no such word.
  auto hits = store->SearchHits("helper", 0);
  ASSERT_TRUE(hits.ok()) << hits.error().message();
  ASSERT_EQ(hits->size(), 2u);
  std::map<std::string, SearchHit> byType;
  for (const SearchHit& hit : *hits) byType[hit.resourceType] = hit;
  EXPECT_EQ(byType["agents"].storageID, std::string("a1\0w1", 5));
  // The agent row came from the old file with no time, so its position carries an empty updatedAt.
  EXPECT_EQ(byType["agent"].position.updatedAt, "");
  EXPECT_TRUE(byType["agents"].position.listsBefore(byType["agent"].position));
}

TEST_F(QueriesTest, ListIsNewestFirstAndHonoursTheLimit) {
  for (const char* id : {"a", "b", "c"}) {
    // One second apart, so List returns c, b, a, and a limit of 2 keeps c and b.
    upsert("chats", id, fmt::format(R"({{"id":"{}"}})", id));
    now += 1s;
  }
  EXPECT_EQ(*store->List("chats", 0), (std::vector<std::string>{R"({"id":"c"})", R"({"id":"b"})", R"({"id":"a"})"}));
  EXPECT_EQ(*store->List("chats", 2), (std::vector<std::string>{R"({"id":"c"})", R"({"id":"b"})"}));
  upsert("chats", "a", R"({"id":"a","v":2})");  // rewriting moves it to the front
  EXPECT_EQ(store->List("chats", 1)->front(), R"({"id":"a","v":2})");
  // An unknown type gives an empty list, not an error.
  EXPECT_TRUE(store->List("other", 0)->empty());
}

TEST_F(QueriesTest, ScanRowsPlacesEveryRowWhereListHasIt) {
  // Rows within one second, a rewrite that moves a row forward, and another type.
  for (const char* id : {"a", "b", "c"}) upsert("chats", id, fmt::format(R"({{"id":"{}"}})", id));
  now += 1s;
  // a, b and c share one second, so their relative order comes only from the store's tie-break;
  // sorting scan results by listsBefore must reproduce that tie-break exactly.
  upsert("chats", "d", R"({"id":"d"})");
  // A row of another type at the same time must not show up in the chats scan.
  upsert("agents", "x", R"({"id":"x"})");
  now += 1s;
  // Rewritten one second later, b moves to the front of the list.
  upsert("chats", "b", R"({"id":"b","v":2})");

  std::vector<std::pair<ListPosition, std::string>> scanned;
  // This ScanRows form hands each row's position along with its data, and the callback returns
  // nothing; the form used in a later test returns an Error.
  Error err = store->ScanRows("chats", [&](std::string_view data, const ListPosition& position) {
    scanned.emplace_back(position, std::string(data));
  });
  ASSERT_FALSE(err) << err.message();
  std::sort(scanned.begin(), scanned.end(), [](const auto& a, const auto& b) { return a.first.listsBefore(b.first); });
  std::vector<std::string> inListOrder;
  for (const auto& [position, data] : scanned) inListOrder.push_back(data);
  EXPECT_EQ(inListOrder, *store->List("chats", 0));
  EXPECT_EQ(inListOrder.front(), R"({"id":"b","v":2})");
}

TEST_F(QueriesTest, StatusCountsRowsPerType) {
  // A new store reports no types at all, and Status lists only types that have rows.
  EXPECT_TRUE(store->Status()->empty());
  upsert("agents", "a1", "{}");
  upsert("agents", "a2", "{}");
  upsert("chats", "c1", "{}");
  EXPECT_EQ(*store->Status(), (std::map<std::string, int64_t>{{"agents", 2}, {"chats", 1}}));
  // Count of a type with no rows is zero, not an error.
  EXPECT_EQ(*store->Count("nothing"), 0);
}

TEST_F(QueriesTest, BodiesThatAreNotJSONAreStoredAndFoundOnlyByIDOrType) {
  upsert("notes", "weird", "plain text body");
  EXPECT_EQ(*store->Get("notes", "weird"), "plain text body");
  // A body that is not JSON is stored as given, but its words are not indexed, so 'plain' finds
  // nothing while the id 'weird' does.
  EXPECT_TRUE(search("plain").empty());
  EXPECT_EQ(search("weird").size(), 1u);
}

TEST_F(QueriesTest, SearchMatchesEveryWordRanksAndFilters) {
  upsert("chats", "c1", R"({"title":"refund request for order"})");
  upsert("chats", "c2", R"({"title":"refund refund refund"})");
  upsert("contacts", "p1", R"({"note":"asked about a refund request"})");
  upsert("chats", "c3", R"({"title":"unrelated"})");

  // Every word must match: c1 and p1 hold both refund and request, c2 lacks request, c3 lacks
  // both.
  EXPECT_EQ(search("refund request").size(), 2u);
  // The type filter is trimmed of surrounding spaces before use.
  EXPECT_EQ(search("refund", 0, {"  chats "}).size(), 2u);
  EXPECT_EQ(search("refund", 0, {"chats", "contacts"}).size(), 2u);  // only the first type filters
  // An empty type means no filter, so all three refund rows come back.
  EXPECT_EQ(search("refund", 0, {""}).size(), 3u);
  EXPECT_EQ(search("refund", 1).size(), 1u);
  // Within chats, the row that holds refund three times ranks first.
  EXPECT_EQ(search("refund", 0, {"chats"}).front(), R"({"title":"refund refund refund"})");
  EXPECT_EQ(search("requests").size(), 2u);             // porter stemming
  EXPECT_EQ(search("refund OR unrelated").size(), 0u);  // OR is a word to match, not an operator
}

// Each hit carries its row: type, whole storage id and its place in List's order.
TEST_F(QueriesTest, SearchHitsCarryTheirRows) {
  const std::string a1w1("a1\0w1", 5);
  upsert("agents", a1w1, R"({"id":"a1","name":"helper"})");
  now += 1s;
  upsert("agent", "a1", R"({"id":"a1","name":"helper"})");
  upsert("chats", "c1", R"({"title":"other"})");
  // A limit of 1 cuts the two matches down to one.
  EXPECT_EQ(store->SearchHits("helper", 1)->size(), 1u);
  // A query with no words gives no hits and no error.
  EXPECT_TRUE(store->SearchHits("!!!", 0)->empty());
  auto hits = store->SearchHits("helper", 0);
  ASSERT_TRUE(hits.ok()) << hits.error().message();
  ASSERT_EQ(hits->size(), 2u);
  std::map<std::string, SearchHit> byType;
  for (const SearchHit& hit : *hits) byType[hit.resourceType] = hit;
  EXPECT_EQ(byType["agents"].storageID, a1w1);
  // The agents row was written at the start time and the agent row one second later, which is why
  // the agent row lists first.
  EXPECT_EQ(byType["agents"].position.updatedAt, "2025-01-31T09:05:00Z");
  EXPECT_EQ(byType["agent"].data, R"({"id":"a1","name":"helper"})");
  EXPECT_TRUE(byType["agent"].position.listsBefore(byType["agents"].position));
}

TEST_F(QueriesTest, SearchCapsItsResultAtFiftyByDefault) {
  // Sixty matching rows, so that the default cap has something to cut.
  for (int i = 0; i < 60; ++i) upsert("chats", std::to_string(i), R"({"t":"common words"})");
  // A limit of 0 stops at 50; an explicit 55 goes past that cap.
  EXPECT_EQ(search("common").size(), 50u);
  EXPECT_EQ(search("common", 55).size(), 55u);
}

TEST_F(QueriesTest, ResourceTypesAreSearchableAfterTokenizing) {
  upsert("agents", "x1", "{}");
  upsert("agent_mcp", "x2", "{}");
  upsert("chats", "x3", "{}");
  // The type name is indexed with each row: agent_mcp splits into words and the query word stems
  // to agent, so both agent rows match and chats does not.
  EXPECT_EQ(search("agents").size(), 2u);
}

TEST_F(QueriesTest, WordlessSearchesReturnNothingWithoutTouchingTheDatabase) {
  // After Close, any real query fails, so success below shows that wordless queries return before
  // touching the database.
  ASSERT_FALSE(store->Close());
  auto rows = store->Search("!!!", 10);
  ASSERT_TRUE(rows.ok());
  EXPECT_TRUE(rows->empty());
  EXPECT_FALSE(store->Search("word", 10).ok());
  // ' - ' has no word either, so SearchCustomField also answers without a query.
  EXPECT_TRUE(store->SearchCustomField(" - ", 10).ok());
}

TEST_F(QueriesTest, SearchCustomFieldUsesTheTypedIndex) {
  RawDB raw(dir.file("data.db"));
  // Rows go straight into the custom_field table with SQL, bypassing Upsert.
  raw.exec(R"(INSERT INTO custom_field (id, data, name, description) VALUES
      ('f1', '{"id":"f1"}', 'Loyalty tier', 'customer loyalty level'),
      ('f2', '{"id":"f2"}', 'Birthday', 'date of birth'))");
  auto rows = store->SearchCustomField("loyalty", 0);
  ASSERT_TRUE(rows.ok()) << rows.error().message();
  EXPECT_EQ(*rows, std::vector<std::string>{R"({"id":"f1"})"});
  // Only f2's description changes, with no store call in between, and f2 then matches, so the
  // search reads the description and follows the table's own writes.
  raw.exec("UPDATE custom_field SET description = 'loyalty too' WHERE id = 'f2'");
  EXPECT_EQ(store->SearchCustomField("loyalty", 0)->size(), 2u);
}

TEST_F(QueriesTest, SyncStateRoundTrips) {
  auto never = store->GetSyncState("chats");
  ASSERT_TRUE(never.ok());
  // A type that was never synced gives an empty state rather than an error.
  EXPECT_EQ(never->cursor, "");
  EXPECT_FALSE(never->lastSynced);
  EXPECT_EQ(never->totalCount, 0);

  ASSERT_FALSE(store->SaveSyncState("chats", "page=3", 120));
  now += 1h;
  // The second save, an hour later, replaces the first: cursor and count reset, and the time is
  // the new now cut to whole seconds.
  ASSERT_FALSE(store->SaveSyncState("chats", "", 0));
  auto state = store->GetSyncState("chats");
  ASSERT_TRUE(state.ok()) << state.error().message();
  EXPECT_EQ(state->cursor, "");
  EXPECT_EQ(state->totalCount, 0);
  EXPECT_EQ(state->lastSynced, std::chrono::floor<std::chrono::seconds>(now));

  RawDB raw(dir.file("data.db"));
  // Still one row: the second save overwrote the type's row instead of adding one.
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM sync_state"), 1);
  raw.exec("UPDATE sync_state SET last_synced_at = NULL");
  // GetSyncState fails on a NULL time, while LastSyncedAt below reads a NULL time as no sync.
  EXPECT_FALSE(store->GetSyncState("chats").ok());
}

TEST_F(QueriesTest, LastSyncedAtOfOneTypeOrTheOldestOfAll) {
  using Seconds = std::optional<std::chrono::sys_seconds>;
  // Returns no time both for a type never synced and, after recording a failure, for an error.
  auto at = [this](std::string_view type) -> Seconds {
    auto r = store->LastSyncedAt(type);
    EXPECT_TRUE(r.ok()) << r.error().message();
    return r.ok() ? *r : Seconds();
  };
  // Before any save, both one type and the blank type give no time.
  EXPECT_EQ(at("chats"), Seconds());
  EXPECT_EQ(at(""), Seconds());
  const auto first = std::chrono::floor<std::chrono::seconds>(now);
  ASSERT_FALSE(store->SaveSyncState("chats", "", 1));
  now += 2h;
  // Two hours later, so agents has the newer time and chats stays the oldest.
  ASSERT_FALSE(store->SaveSyncState("agents", "", 1));
  EXPECT_EQ(at("chats"), first);
  EXPECT_EQ(at("agents"), first + 2h);
  EXPECT_EQ(at("  "), first);  // blank: the oldest of all
  // A type with no saved state gives no time, even when others have one.
  EXPECT_EQ(at("custom-field"), Seconds());

  RawDB raw(dir.file("data.db"));
  // A row for 'never' with a NULL time.
  raw.exec("INSERT INTO sync_state (resource_type, last_cursor, last_synced_at) VALUES ('never', '', NULL)");
  EXPECT_EQ(at("never"), Seconds());
  EXPECT_EQ(at(""), first);  // a NULL time is no sync
  // A time that does not parse is an error, not an absent time.
  raw.exec("UPDATE sync_state SET last_synced_at = 'yesterday' WHERE resource_type = 'agents'");
  EXPECT_FALSE(store->LastSyncedAt("agents").ok());
  raw.exec("DROP TABLE sync_state");
  auto missing = store->LastSyncedAt("chats");
  ASSERT_FALSE(missing.ok());
  // Without the table, the database's own error text comes through.
  EXPECT_NE(missing.error().message().find("no such table"), std::string::npos) << missing.error().message();
}

TEST_F(QueriesTest, ScanRowsVisitsEveryRowOfTheTypeAndStopsAtAnError) {
  upsert("chats", "c1", R"({"id":"c1"})");
  upsert("chats", "c2", R"({"id":"c2"})");
  upsert("agents", "a1", R"({"id":"a1"})");
  std::vector<std::string> seen;
  // Returning an empty Error lets the scan go on to the next row.
  Error err = store->ScanRows("chats", [&](std::string_view data) {
    seen.emplace_back(data);
    return Error();
  });
  ASSERT_FALSE(err) << err.message();
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{R"({"id":"c1"})", R"({"id":"c2"})"}));

  int visits = 0;
  err = store->ScanRows("chats", [&](std::string_view) {
    ++visits;
    // A non-empty Error stops the scan and is returned as is, so only one of the two chats is
    // visited.
    return Error::make("enough");
  });
  EXPECT_EQ(err.message(), "enough");
  EXPECT_EQ(visits, 1);
}

TEST_F(QueriesTest, ListIDsPrefersATableNamedLikeTheType) {
  RawDB raw(dir.file("data.db"));
  // A row inserted straight into the chat_messages table is the only id listed for that type, and
  // the generic row upserted under it is not.
  raw.exec("INSERT INTO chat_messages (id, chat_id, data) VALUES ('typed', 'c1', '{}')");
  upsert("chat_messages", "generic", "{}");
  upsert("messages", "g1", "{}");
  EXPECT_EQ(*store->ListIDs("chat_messages"), std::vector<std::string>{"typed"});
  // For messages, the ids come from the generic rows.
  EXPECT_EQ(*store->ListIDs("messages"), std::vector<std::string>{"g1"});
}

TEST_F(QueriesTest, ListFieldReadsTypedColumnsOrTheJSONMember) {
  RawDB raw(dir.file("data.db"));
  // For chats, values come from the workspace_id column: duplicates fold to one and the empty
  // string is left out.
  raw.exec(R"(INSERT INTO chats (id, workspace_id, data) VALUES
      ('c1', 'w1', '{}'), ('c2', 'w1', '{}'), ('c3', '', '{}'), ('c4', 'w2', '{}'))");
  auto typed = *store->ListField("chats", "workspace_id");
  std::sort(typed.begin(), typed.end());
  EXPECT_EQ(typed, (std::vector<std::string>{"w1", "w2"}));

  // For tickets, the field is read from the member of each row's JSON.
  upsert("tickets", "t1", R"({"status":"open","n":12.50,"ok":true})");
  upsert("tickets", "t2", R"({"status":"open","n":3})");
  upsert("tickets", "t3", R"({"status":""})");
  upsert("tickets", "t4", "not json at all");  // must not break the query for the others
  // t1 and t2 fold to one 'open', and t3's empty status is left out.
  EXPECT_EQ(*store->ListField("tickets", "status"), std::vector<std::string>{"open"});
  auto numbers = *store->ListField("tickets", "n");
  std::sort(numbers.begin(), numbers.end());
  // Numbers come back as the database renders them, so 12.50 becomes 12.5.
  EXPECT_EQ(numbers, (std::vector<std::string>{"12.5", "3"}));
  // true comes back as 1.
  EXPECT_EQ(*store->ListField("tickets", "ok"), std::vector<std::string>{"1"});
  // A column the chats table lacks gives an empty list, not an error.
  EXPECT_EQ(*store->ListField("chats", "missing_column"), std::vector<std::string>{});
}

TEST_F(QueriesTest, FieldNamesAreCheckedBeforeAnyQuery) {
  // Names are checked against the pattern quoted in the message before any SQL is built, so text
  // like the injection below is refused as an invalid name.
  auto bad = store->ListField("chats", "a-b");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), R"(ListField: invalid field name "a-b" (must match ^[a-zA-Z_][a-zA-Z0-9_]*$))");
  EXPECT_FALSE(store->ListField("chats", "1abc").ok());
  EXPECT_FALSE(store->ListField("chats", "x') OR 1=1 --").ok());
  // ListFieldSets checks every requested name the same way and names the bad one in its error.
  auto sets = store->ListFieldSets("chats", {"id", "bad name"});
  ASSERT_FALSE(sets.ok());
  EXPECT_EQ(sets.error().message(),
            R"(ListFieldSets: invalid field name "bad name" (must match ^[a-zA-Z_][a-zA-Z0-9_]*$))");
}

TEST_F(QueriesTest, ListFieldSetsGivesDistinctCombinations) {
  upsert("settings", "s1", R"({"id":"s1","agent_id":"a1"})");
  upsert("settings", "s2", R"({"id":"s2","agentId":"a2"})");
  upsert("settings", "s3", R"({"id":"s3"})");
  upsert("settings", "s4", R"({"id":"s4","AgentId":"a2","x":1})");
  // agent_id, agentId and AgentId are all read as agent_id: s2 and s4 both give a2, and s3, which
  // has none, is left out.
  auto sets = store->ListFieldSets("settings", {"agent_id"});
  ASSERT_TRUE(sets.ok()) << sets.error().message();
  std::vector<std::string> agents;
  for (auto& s : *sets) agents.push_back(s.at("agent_id"));
  std::sort(agents.begin(), agents.end());
  EXPECT_EQ(agents, (std::vector<std::string>{"a1", "a2"}));
  // With id as well, the sets are s1/a1, s2/a2 and s4/a2; s3 is left out because it lacks
  // agent_id.
  EXPECT_EQ(store->ListFieldSets("settings", {"id", "agent_id"})->size(), 3u);
  // Asking for no fields gives no sets.
  EXPECT_TRUE(store->ListFieldSets("settings", {})->empty());

  // An empty body still yields its id, but asking for name as well yields nothing, since the row
  // has no name.
  upsert("empty", "e1", "");
  EXPECT_EQ(store->ListFieldSets("empty", {"id"})->size(), 1u);
  EXPECT_TRUE(store->ListFieldSets("empty", {"id", "name"})->empty());

  // A row that is no object has its id and no other field, and hides no other row.
  upsert("settings", "list", "[1,2]");
  upsert("settings", "text", R"("just text")");
  auto ids = store->ListFieldSets("settings", {"id"});
  ASSERT_TRUE(ids.ok()) << ids.error().message();
  // Six rows give six distinct id sets, the two non-object rows included.
  EXPECT_EQ(ids->size(), 6u);
  // The non-object rows have no agent_id, so the count with agent_id stays at three.
  EXPECT_EQ(store->ListFieldSets("settings", {"id", "agent_id"})->size(), 3u);
}

}  // namespace
}  // namespace vl::store
