// `analytics`: bucket names, the list of valid fields, and the command's counts,
// group-bys, errors and formats over a mirror filled through the store.
#include "commands/sync/analytics.h"

#include <gtest/gtest.h>

#include "commands/sync/offline_fixture.h"

namespace vl::commands::sync {
namespace {

using test::joinArgs;
using test::OfflineService;
using test::RunResult;

// The hint goes to stderr when the resource type has no saved sync time; the command still exits
// 0.
const std::string kNeverSynced =
    "hint: local store has not been synced yet. Run 'velmora-il-cli sync' before trusting local results.\n";

// JSON scalars, arrays and objects are each turned into bucket text.
TEST(GroupByText, EveryKindOfValue) {
  struct Case {
    std::string_view json;
    std::string_view text;
  };
  // Integral doubles drop ".0" and switch to an exponent at 1e6 and above or below 1e-4, while
  // "-0" keeps its sign. 1e400 overflows to +Inf, and null reads as <nil>. Arrays are
  // space-separated, and objects print as map[...] with sorted keys, where a repeated key keeps
  // its last value (b:2). A literal with ".0" is parsed as a double, so 9007199254740993.0 rounds
  // to ...992 and shares that bucket.
  const Case cases[] = {
      {R"("A b")", "A b"},
      {R"("")", ""},
      {"3", "3"},
      {"3.0", "3"},
      {"2.5", "2.5"},
      {"-0", "-0"},
      {"100000", "100000"},
      {"1000000", "1e+06"},
      {"1e6", "1e+06"},
      {"1700000000", "1.7e+09"},
      {"0.0001", "0.0001"},
      {"0.00001", "1e-05"},
      {"123456789", "1.23456789e+08"},
      {"1e400", "+Inf"},
      // Integers a double cannot hold keep their digits, so neighbours stay apart.
      {"9007199254740992", "9.007199254740992e+15"},
      {"9007199254740993", "9007199254740993"},
      {"-9007199254740993", "-9007199254740993"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"9007199254740993.0", "9.007199254740992e+15"},
      {"true", "true"},
      {"false", "false"},
      {"null", "<nil>"},
      {R"([1,"a",null,[2]])", "[1 a <nil> [2]]"},
      {"[]", "[]"},
      {R"({"b":1,"a":{"y":true,"x":[]},"b":2})", "map[a:map[x:[] y:true] b:2]"},
      {"{}", "map[]"},
  };
  for (const Case& c : cases) {
    auto value = json::parse(c.json);
    ASSERT_TRUE(value.ok()) << c.json;
    EXPECT_EQ(groupByText(*value), c.text) << c.json;
  }
}

// Fields are sorted byte-wise, so "Zed" comes before lowercase names. Each field ending in "_id"
// with a non-empty stem adds that stem as an alias, unless the stem is itself a field ("agent"
// above) or the field is bare "_id".
TEST(GroupByFields, FieldsSortedAndStemsOfIDFieldsAsAliases) {
  struct Case {
    fieldSet seen;
    std::string want;
  };
  const Case cases[] = {
      {{}, "none"},
      {{"id", "agent_id"}, "agent_id, id (aliases: agent)"},
      {{"agent", "agent_id", "Zed"}, "Zed, agent, agent_id"},
      {{"_id", "chat_id", "x"}, "_id, chat_id, x (aliases: chat)"},
      {{"a_id", "b_id"}, "a_id, b_id (aliases: a, b)"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatGroupByFields(c.seen), c.want) << c.want;
}

// The mirror is filled with chat messages chosen for edge cases: 3 and 3.0, null and missing agent
// ids, two ids a double cannot tell apart, a value with controls, and a row that is no JSON.
class AnalyticsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = service.openMirror();
    ASSERT_TRUE(s);
    const std::pair<std::string_view, std::string_view> messages[] = {
        {"m1", R"({"id":"m1","agent_id":"A","n":1000000})"},  {"m2", R"({"id":"m2","agent_id":"A","n":3})"},
        {"m3", R"({"id":"m3","agent_id":"B","n":3.0})"},      {"m4", R"({"id":"m4","agent_id":null})"},
        {"m5", R"({"id":"m5","n":"a\tb\u001b[2J"})"},         {"m6", "not json"},
        {"m7", R"({"id":"m7","agent_id":9007199254740993})"}, {"m8", R"({"id":"m8","agent_id":9007199254740992})"},
    };
    // Upsert and SaveSyncState return a falsy value on success, hence ASSERT_FALSE.
    for (const auto& [id, data] : messages) ASSERT_FALSE(s->Upsert("chat_messages", id, data));
    ASSERT_FALSE(s->Upsert("agents", "a1", R"({"id":"a1"})"));
    ASSERT_FALSE(s->Upsert("junk", "j1", "[1,2]"));
    // Each filled type gets a sync time so its runs print no hint; "nothing" has none.
    ASSERT_FALSE(s->SaveSyncState("chat_messages", "", 8));
    ASSERT_FALSE(s->SaveSyncState("agents", "", 1));
    ASSERT_FALSE(s->SaveSyncState("junk", "", 1));
  }
  OfflineService service;
};

TEST_F(AnalyticsCommand, OutputsTable) {
  // Buckets are sorted by count descending, then by text byte-wise: "<nil>" (m4 null, m5 missing)
  // sorts before "A", and "9.0…" sorts before "9007…" because '.' comes before '0'. The row that
  // is not JSON (m6) counts nowhere.
  const std::string byAgent =
      "agent\tCount\n---\t-----\n<nil>\t2\nA\t2\n9.007199254740992e+15\t1\n9007199254740993\t1\nB\t1\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
    bool neverSynced = false;  // the type has no sync time
  };
  // Without --type, --group-by is left unused and the per-type counts come out; a --limit of 0 or
  // below lists every bucket. With --json, --csv and --quiet are ignored.
  const Case cases[] = {
      {{"analytics"}, "Resource Type\tCount\n-------------\t-----\nagents\t1\nchat_messages\t8\njunk\t1\n"},
      {{"analytics", "--json"}, "{\n  \"agents\": 1,\n  \"chat_messages\": 8,\n  \"junk\": 1\n}\n"},
      {{"analytics", "--group-by", "agent_id", "--json"},
       "{\n  \"agents\": 1,\n  \"chat_messages\": 8,\n  \"junk\": 1\n}\n"},
      {{"analytics", "--type", "chat_messages"}, "chat_messages: 8 records\n"},
      {{"analytics", "--type", "chat_messages", "--json", "--csv", "--quiet"},
       "{\n  \"count\": 8,\n  \"resource_type\": \"chat_messages\"\n}\n"},
      {{"analytics", "--type", "nothing"}, "nothing: 0 records\n", true},
      // "agent" is found as agent_id; null and missing share one bucket; big ids stay apart.
      {{"analytics", "--type", "chat_messages", "--group-by", "agent"}, byAgent},
      {{"analytics", "--type", "chat_messages", "--group-by", "agent", "--limit", "0"}, byAgent},
      {{"analytics", "--type", "chat_messages", "--group-by", "agent", "--limit", "-3"}, byAgent},
      // A value's controls are shown escaped: a tab in it cannot make a column.
      {{"analytics", "--type", "chat_messages", "--group-by", "n"},
       "n\tCount\n---\t-----\n<nil>\t3\n3\t2\n1e+06\t1\na\\tb\\x1b[2J\t1\n"},
      {{"analytics", "--type", "chat_messages", "--group-by", "agent_id", "--limit", "2", "--json"},
       "[\n  {\n    \"value\": \"\\u003cnil\\u003e\",\n    \"count\": 2\n  },\n  {\n    \"value\": \"A\",\n    "
       "\"count\": 2\n  }\n]\n"},
      {{"analytics", "--type", "nothing", "--group-by", "x", "--json"}, "null\n", true},
      {{"analytics", "--type", "nothing", "--group-by", "x"}, "x\tCount\n---\t-----\n", true},
      // Rows that are no JSON object count nowhere, and are no reason for the not-found error.
      {{"analytics", "--type", "junk", "--group-by", "x", "--json"}, "null\n"},
  };
  for (const Case& c : cases) {
    RunResult r = service.run(c.args);
    // Every case exits 0, including a type with no records and one whose rows are not objects.
    EXPECT_EQ(r.exitCode, 0) << joinArgs(c.args) << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << joinArgs(c.args);
    EXPECT_EQ(r.err, c.neverSynced ? kNeverSynced : "") << joinArgs(c.args);
  }
}

TEST_F(AnalyticsCommand, ErrorsTable) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The error names the type and lists every field found in its records, along with their aliases,
  // so the user can pick a valid one.
  const Case cases[] = {
      {{"analytics", "--type", "chat_messages", "--group-by", "nope"},
       "Error: group-by field \"nope\" was not found in any chat_messages record; valid group-by fields: agent_id, "
       "id, n (aliases: agent)\n"},
      // A field that ends in _id is looked up under its own name only.
      {{"analytics", "--type", "chat_messages", "--group-by", "m_id"},
       "Error: group-by field \"m_id\" was not found in any chat_messages record; valid group-by fields: agent_id, "
       "id, n (aliases: agent)\n"},
      {{"analytics", "--type", "agents", "--group-by", "a\"b"},
       "Error: group-by field \"a\\\"b\" was not found in any agents record; valid group-by fields: id\n"},
  };
  for (const Case& c : cases) {
    RunResult r = service.run(c.args);
    EXPECT_EQ(r.exitCode, 1) << joinArgs(c.args);
    EXPECT_EQ(r.out, "") << joinArgs(c.args);
    EXPECT_EQ(r.err, c.err) << joinArgs(c.args);
  }
}

// A first run creates the mirror file, prints an empty object and the never-synced hint.
TEST(AnalyticsCommandStart, HintsOnANewMirrorAndRefusesOneThatCannotOpen) {
  OfflineService service;
  RunResult r = service.run({"analytics", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "{}\n");
  EXPECT_EQ(r.err, kNeverSynced);
  EXPECT_TRUE(test::pathExists(service.mirrorPath()));

  const std::string junk = service.home.sub("junk.db");
  // A file of 4096 'x' bytes is not a database, so opening it fails with exit 1 and advice to
  // sync.
  test::writeTextFile(junk, std::string(4096, 'x'));
  r = service.run({"analytics", "--db", junk});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.starts_with("Error: opening local database: ")) << r.err;
  EXPECT_TRUE(r.err.ends_with("\nRun 'velmora-il-cli sync' first.\n")) << r.err;
}

}  // namespace
}  // namespace vl::commands::sync
