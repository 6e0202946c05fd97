// `search`: the keep rule, the merge of the two indexes, and the command's outputs,
// streams and exit codes over a mirror filled through the store.
#include "commands/sync/search.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "cli/terminal_fixture.h"
#include "commands/commands.h"
#include "commands/sync/offline_fixture.h"
#include "store/store_test_util.h"
#include "support/root_fixture.h"

namespace vl::commands::sync {
namespace {

using namespace std::chrono_literals;
using test::contains;
using test::joinArgs;
using test::OfflineService;
using test::RunResult;

const std::string kNeverSyncedStart = "hint: local store has not been synced yet.";

TEST(SearchKeepRule, AHitStaysWhenSomethingIdentifiesIt) {
  struct Case {
    std::string_view hit;
    bool dropped;
  };
  const Case cases[] = {
      {R"({"id":"a1"})", false},
      {R"({"title":" x "})", false},
      {R"({"identifier":0})", false},  // any non-string value counts
      {R"({"name":false})", false},
      {R"({"id":{}})", false},
      {R"({"id":[]})", false},
      {R"({"score":null})", false},
      {R"({"document":{"slug":"doc"}})", false},
      {R"({"document":{"id":7}})", false},
      {R"({"id":"","title":"  ","name":null,"identifier":"\u00a0"})", true},
      {R"({"slug":"top-level only"})", true},
      {R"({"document":{"slug":""}})", true},
      {R"({"document":"not an object"})", true},
      {R"({"topic":"refund"})", true},
      {R"([{"id":"a1"}])", true},
      {R"("a1")", true},
      {"null", true},
      {"not json", true},
  };
  for (const Case& c : cases) EXPECT_EQ(isNilOrEmpty(c.hit), c.dropped) << c.hit;
}

TEST(SearchMerge, KeepsOrderAndDropsByteIdenticalTexts) {
  EXPECT_EQ(mergeSearchHits({"A", "B", "A"}, {"C", "B", "B ", "A"}), (std::vector<std::string>{"A", "B", "C", "B "}));
  EXPECT_EQ(mergeSearchHits({}, {}), std::vector<std::string>{});
}

// Hits in rank order: the copies of one object that a read's own type and sync's
// type hold count once, with the newer copy's text where the first was ranked.
TEST(SearchOneHitPerObject, KeepsTheNewestCopyInTheBestPlace) {
  auto hit = [](std::string type, std::string id, std::string updated, int64_t rowid) {
    return store::SearchHit{.resourceType = type,
                            .storageID = id,
                            .data = type + " " + id.substr(0, id.find('\0')) + " " + std::to_string(rowid),
                            .position = {.updatedAt = updated, .rowid = rowid}};
  };
  const std::string t0 = "2025-01-31T09:05:00Z", t1 = "2025-01-31T09:05:01Z";
  const std::string a1w1("a1\0w1", 5), a1w2("a1\0w2", 5), s1w1("s1\0w1", 5);
  struct Case {
    std::vector<store::SearchHit> hits;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      // Written within one second, the row stored later is the newer.
      {{hit("agents", a1w1, t0, 1), hit("agent", "a1", t0, 2)}, {"agent a1 2"}},
      {{hit("agent", "a1", t0, 2), hit("chats", "c1", t0, 3), hit("agents", a1w1, t1, 1)},
       {"agents a1 1", "chats c1 3"}},
      // A mirror without updated_at orders by the row alone.
      {{hit("custom_field", "f1", "", 4), hit("custom-field", "f1", "", 3)}, {"custom_field f1 4"}},
      {{hit("workspace_search", s1w1, t0, 1), hit("search", "s1", t1, 2)}, {"search s1 2"}},
      // Types that hold other objects, other ids and other parents stay apart.
      {{hit("agents", a1w1, t0, 1), hit("chats", "a1", t0, 2), hit("agents", a1w2, t0, 3)},
       {"agents a1 1", "chats a1 2", "agents a1 3"}},
      {{hit("agent", "a1", t0, 1), hit("agents", "a10", t0, 2), hit("messages", "a1", t0, 3)},
       {"agent a1 1", "agents a10 2", "messages a1 3"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(oneHitPerObject(c.hits), c.texts) << (c.hits.empty() ? "" : c.hits.front().data);
  }
}

// A mirror with hits of every kind for "refund".
class SearchCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = service.openMirror();
    ASSERT_TRUE(s);
    ASSERT_FALSE(s->Upsert("agents", "a1", R"({"id":"a1","name":"Refund helper"})"));
    ASSERT_FALSE(s->Upsert("chats", "c1", R"({"id":"c1","title":"refund please <now>"})"));
    ASSERT_FALSE(s->Upsert("chats", "c2", R"({"id":"","title":" ","topic":"refund"})"));
    ASSERT_FALSE(s->Upsert("chats", "c3", R"({"document":{"slug":"d"},"topic":"refund"})"));
    ASSERT_FALSE(s->Upsert("chats", "c4", R"({"slug":"refund-top"})"));
    ASSERT_FALSE(s->UpsertCustomField(R"({"id":"f1","name":"refund reason"})"));
    ASSERT_FALSE(s->SaveSyncState("custom_field", "", 1));
    ASSERT_FALSE(s->SaveSyncState("chats", "", 4));
  }

  OfflineService service;
};

std::string envelope(std::string_view reason, std::string_view results) {
  return fmt::format(
      "{{\n  \"meta\": {{\n    \"reason\": \"{}\",\n    \"resource_type\": \"search\",\n"
      "    \"source\": \"local\"\n  }},\n  \"results\": {}\n}}\n",
      reason, results);
}

TEST_F(SearchCommand, MachineOutputTable) {
  const std::string a1 = "[\n    {\n      \"id\": \"a1\",\n      \"name\": \"Refund helper\"\n    }\n  ]";
  const std::string f1 = "[\n    {\n      \"id\": \"f1\",\n      \"name\": \"refund reason\"\n    }\n  ]";
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string errHas;  // empty: nothing on stderr
  };
  const Case cases[] = {
      // Only the first argument is the query; both words of one argument must match.
      {{"search", "helper", "please"}, envelope("api_unreachable", a1), ""},
      {{"search", "helper please"}, envelope("api_unreachable", "[]"), ""},
      {{"search", "helper", "--data-source", "local"}, envelope("user_requested", a1), ""},
      {{"search", "helper", "--csv", "--select", "id", "--quiet", "--compact", "--plain"},
       envelope("api_unreachable", a1),
       ""},
      {{"search", "refund", "--type", "agents", "--json"}, envelope("api_unreachable", a1), kNeverSyncedStart},
      // The custom fields were synced as custom_field, so the exact type name has no sync time.
      {{"search", "refund", "--type", "custom-field"}, envelope("api_unreachable", f1), kNeverSyncedStart},
      {{"search", "!!! ..."}, envelope("api_unreachable", "[]"), ""},
      {{"search", "refund", "--limit", "0"}, envelope("api_unreachable", "[]"), ""},
      {{"search", "nothing-matches"}, envelope("api_unreachable", "[]"), ""},
  };
  for (const Case& c : cases) {
    RunResult r = service.run(c.args);
    EXPECT_EQ(r.exitCode, 0) << joinArgs(c.args) << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << joinArgs(c.args);
    if (c.errHas.empty()) {
      EXPECT_EQ(r.err, "") << joinArgs(c.args);
    } else {
      EXPECT_TRUE(contains(r.err, c.errHas)) << joinArgs(c.args) << "\n" << r.err;
    }
  }
  EXPECT_TRUE(service.server.requests().empty());
}

TEST_F(SearchCommand, MergesBothIndexesKeepsIdentifiableHitsAndEscapes) {
  RunResult r = service.run({"search", "refund"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The custom field sits in both indexes with the same text and comes first, once.
  const size_t field = r.out.find("\"f1\"");
  ASSERT_NE(field, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\"f1\"", field + 1), std::string::npos) << r.out;
  EXPECT_LT(field, r.out.find("\"a1\"")) << r.out;
  EXPECT_TRUE(contains(r.out, "\"slug\": \"d\"")) << r.out;                  // identified by its document
  EXPECT_TRUE(contains(r.out, "refund please \\u003cnow\\u003e")) << r.out;  // HTML characters escaped
  EXPECT_FALSE(contains(r.out, "refund-top")) << r.out;                      // a top-level slug identifies nothing
  EXPECT_FALSE(contains(r.out, "\"title\": \" \"")) << r.out;                // blank identifiers identify nothing
}

// Both copies of an object rank, yet each counts once: the limit is filled from
// the rows below them.
TEST(SearchCommandLimit, ObjectsHeldTwiceStillFillTheLimit) {
  OfflineService service;
  {
    auto s = service.openMirror();
    ASSERT_TRUE(s);
    // a1 ranks first in both its copies: its name says "refund" most often.
    for (const char* id : {"a1", "a2", "a3", "a4"}) {
      const std::string name = std::string_view(id) == "a1" ? "refund refund refund" : "refund helper";
      const std::string data = fmt::format(R"({{"id":"{}","name":"{}"}})", id, name);
      ASSERT_FALSE(s->Upsert("agents", id, data));
      if (std::string_view(id) != "a4") {
        ASSERT_FALSE(s->Upsert("agent", id, data));
      }
    }
  }
  for (const int limit : {1, 2, 3, 4, 9}) {
    RunResult r = service.run({"search", "refund", "--limit", std::to_string(limit), "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto out = json::parse(r.out);
    ASSERT_TRUE(out) << r.out;
    std::set<std::string> ids;
    for (const json::Value& hit : out->find("results")->items()) ids.insert(std::string(hit.find("id")->asString()));
    EXPECT_EQ(ids.size(), static_cast<size_t>(std::min(limit, 4))) << r.out;
    EXPECT_EQ(out->find("results")->items().size(), ids.size()) << r.out;
  }
}

TEST_F(SearchCommand, LiveSearchIsRefusedWithoutARequest) {
  RunResult r = service.run({"search", "refund", "--data-source", "live"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(contains(r.err, "Error: live search is not available")) << r.err;
  EXPECT_TRUE(contains(r.err, "--data-source local")) << r.err;

  test::writeTextFile(service.home.sub("bad.toml"), "base_url = [unclosed");
  r = service.run({"search", "refund", "--data-source", "live", "--config", service.home.sub("bad.toml")});
  EXPECT_EQ(r.exitCode, 10) << r.err;
  EXPECT_TRUE(service.server.requests().empty());
}

TEST(SearchCommandStart, NoArgumentPrintsHelpAndANewMachineGetsAnEmptyMirror) {
  OfflineService service;
  RunResult help = service.run({"search"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.starts_with("Search data using FTS5 full-text search")) << help.out;
  EXPECT_FALSE(test::pathExists(service.mirrorPath()));

  RunResult r = service.run({"search", "anything", "--data-source", "local"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, envelope("user_requested", "[]"));
  EXPECT_TRUE(r.err.starts_with(kNeverSyncedStart)) << r.err;
  EXPECT_TRUE(test::pathExists(service.mirrorPath()));
}

TEST(SearchCommandStart, MirrorsThatAreLockedCorruptOrOld) {
  OfflineService service;
  using store::testing::RawDB;
  // An older release's file: migrated on open, its rows found.
  const std::string old = service.home.sub("old.db");
  {
    RawDB raw(old);
    raw.exec(
        "CREATE TABLE resources (id TEXT PRIMARY KEY, resource_type TEXT NOT NULL, data JSON NOT NULL, "
        "synced_at DATETIME DEFAULT CURRENT_TIMESTAMP, updated_at DATETIME DEFAULT CURRENT_TIMESTAMP)");
    raw.exec(
        R"(INSERT INTO resources (id, resource_type, data) VALUES ('c1', 'chats', '{"id":"c1","title":"hello"}'))");
    raw.exec("PRAGMA user_version = 1");
  }
  RunResult r = service.run({"search", "hello", "--db", old});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "\"id\": \"c1\"")) << r.out;

  // A file that is not a database is reported and kept.
  const std::string junk = service.home.sub("junk.db");
  test::writeTextFile(junk, std::string(4096, 'x'));
  r = service.run({"search", "hello", "--db", junk});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(contains(r.err, "Error: opening local database: ")) << r.err;
  EXPECT_TRUE(contains(r.err, "\nRun 'velmora-il-cli sync' first to populate the local database.\n")) << r.err;
  EXPECT_EQ(test::readTextFile(junk), std::string(4096, 'x'));

  // A sync holding the write lock only delays the answer.
  RawDB holder(old);
  holder.exec("BEGIN IMMEDIATE");
  std::thread release([&] {
    std::this_thread::sleep_for(300ms);
    holder.exec("COMMIT");
  });
  r = service.run({"search", "hello", "--db", old});
  release.join();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "\"id\": \"c1\"")) << r.out;
}

// At a terminal: the provenance line and one stored record per line, or the no-result line.
class SearchAtTerminal : public cli::RootTest {
 protected:
  SearchAtTerminal() : RootTest(commands::commandRows()) {}
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    db = env_.home.sub("mirror.db");
    auto s = store::Store::OpenWithContext(Context(), db, cliutil::WarningWriter());
    ASSERT_TRUE(s.ok());
    ASSERT_FALSE((*s)->Upsert("chats", "c1", R"({"id":"c1", "title":"hello <world>"})"));
    root_->setOut(&terminal);
  }
  cli::Pty pty;
  cli::FdStream terminal{pty.terminalFd()};
  std::string db;
};

TEST_F(SearchAtTerminal, PrintsStoredTextsOrSaysNothingWasFound) {
  ASSERT_FALSE(run({"search", "hello", "--db", db, "--data-source", "local"}));
  EXPECT_EQ(terminal.text(), "{\"id\":\"c1\", \"title\":\"hello <world>\"}\n");
  EXPECT_TRUE(contains(err_.str(), "1 results (cached, synced unknown)\n")) << err_.str();
  EXPECT_FALSE(contains(err_.str(), "API unreachable")) << err_.str();

  err_.str("");
  ASSERT_FALSE(run({"search", "absent", "--db", db}));
  EXPECT_EQ(terminal.text(), "{\"id\":\"c1\", \"title\":\"hello <world>\"}\n");
  EXPECT_TRUE(err_.str().ends_with("No results (source: local)\n")) << err_.str();

  ASSERT_FALSE(run({"search", "absent", "--db", db, "--json"}));
  EXPECT_TRUE(contains(terminal.text(), "\"results\": []")) << terminal.text();
}

}  // namespace
}  // namespace vl::commands::sync
