// agent health over a small mirror and a fake service: the counts per agent, the
// live enrichment, the roster fallback, the missing mirror and both output forms.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "insights_fixture.h"

namespace vl::commands::insights {
namespace {

// The plain table's 22-byte label column cuts this name to 19 bytes plus "...".
constexpr std::string_view kLongName = "abcdefghijklmnopqrstuvwxyz0123";  // 30 bytes

class AgentHealth : public InsightsTest {
 protected:
  // Four agents with channels, chats and interactions, each row built to test one rule of
  // counting.
  void seedMirror() {
    seed({{"agents",
           {R"({"id":"g1","name":"Alpha","active":true})",
            fmt::format(R"({{"id":"g2","name":"{}","active":false}})", kLongName),
            R"({"_id":"g3","uuid":"s3","active":true})", R"({"id":"g4","name":"Delta","active":"yes"})"}},
          {"channels",
           {R"({"id":"c1","agentId":"g1"})", R"({"id":"c2","agentId":"  ","assistantId":"g1"})",
            R"({"id":"c3","assistantId":"g4"})", R"({"id":"c4","agentId":"G1"})"}},
          {"chats",
           {R"({"id":"h1","agentId":"g2","humanTalk":true,"finished":false})",
            R"({"id":"h2","agentId":"g2","humanTalk":true})", R"({"id":"h3","agentId":"g2","humanTalk":"true"})",
            R"({"id":"h4","agentId":"g2","humanTalk":true,"finished":true})",
            R"({"id":"h5","agentId":"g4","humanTalk":true,"finished":"yes"})",
            R"({"id":"h6","agentId":"g3","humanTalk":true,"finished":null})",
            R"({"id":"h7","agentId":"g2","humanTalk":true,"finished":0})"}},
          {"interactions",
           {R"({"id":"i1","agentId":"g1","startAt":"2024-05-06T12:00:00.5-03:00"})",
            R"({"id":"i2","agentId":"g1","startAt":"2024-05-06T11:00:00Z"})",
            R"({"id":"i3","agentId":"g1","startAt":1715000000})", R"({"id":"i4","agentId":"g4","startAt":"garbage"})",
            R"({"id":"i5","agentId":"g4"})", R"({"id":"i6","agentId":"g4","startAt":0})",
            R"({"id":"i7","agentId":"g3","startAt":"/Date(1700000000000)/"})"}}});
  }
};

TEST_F(AgentHealth, CountsEachAgentsSignalsFromTheMirror) {
  seedMirror();
  env_.vars["IRONLEAF_DOGFOOD"] = "1";
  Outcome r = run({"agent", "health"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Most open handoffs first; g3 and g4 tie and keep the mirror's order.
  EXPECT_EQ(r.out, fmt::format(R"([
  {{
    "agentId": "g2",
    "agentName": "{}",
    "active": false,
    "channelCount": 0,
    "openHandoffs": 3,
    "interactionCount": 0,
    "flags": [
      "inactive",
      "no-channels"
    ]
  }},
  {{
    "agentId": "g3",
    "active": true,
    "channelCount": 0,
    "openHandoffs": 1,
    "interactionCount": 1,
    "lastInteraction": "2023-11-14T22:13:20Z",
    "flags": [
      "no-channels"
    ]
  }},
  {{
    "agentId": "g4",
    "agentName": "Delta",
    "active": false,
    "channelCount": 1,
    "openHandoffs": 1,
    "interactionCount": 3,
    "flags": [
      "inactive"
    ]
  }},
  {{
    "agentId": "g1",
    "agentName": "Alpha",
    "active": true,
    "channelCount": 2,
    "openHandoffs": 0,
    "interactionCount": 3,
    "lastInteraction": "2024-05-06T12:00:00-03:00"
  }}
]
)",
                               kLongName));
  // The mirror alone answers this run; nothing is asked of the service.
  EXPECT_EQ(server_.requests().size(), 0u);

  r = run({"agent", "health", "--plain"});
  auto line = [](std::string_view label, std::string_view active, std::string_view chans, std::string_view handoffs,
                 std::string_view interactions, std::string_view flags) {
    return fmt::format("{:<22}  {:>6}  {:>5}  {:>8}  {:>6}  {}\n", label, active, chans, handoffs, interactions, flags);
  };
  // An agent with no flags shows "-" in the plain table and has no "flags" key in JSON. A missing
  // name falls back to the id, and the "INTERA" header is cut to its 6-byte column.
  EXPECT_EQ(r.out, line("AGENT", "ACTIVE", "CHANS", "HANDOFFS", "INTERA", "FLAGS") +
                       line("abcdefghijklmnopqrs...", "false", "0", "3", "0", "inactive,no-channels") +
                       line("g3", "true", "0", "1", "1", "no-channels") +
                       line("Delta", "false", "1", "1", "3", "inactive") + line("Alpha", "true", "2", "0", "3", "-"));
}

TEST_F(AgentHealth, LiveEnrichmentAddsTrainingsAndCreditsWhereTheyCanBeRead) {
  seedMirror();
  // Trainings are counted from a bare array or a "data" list. The 404 leaves g3 without a count,
  // and it is the single failure in the warning below.
  answer("GET", "/v2/agent/g1/trainings", 200, R"([{"id":"t"}])");
  answer("GET", "/v2/agent/g2/trainings", 200, "[]");
  answer("GET", "/v2/agent/g3/trainings", 404, "{}");
  answer("GET", "/v2/agent/g4/trainings", 200, R"({"data":[{},{}]})");
  // Credits come from a "credits" field or a bare number, and null shows as 0. A body with only
  // "balance" leaves the field out without counting as a failure.
  answer("GET", "/v2/agent/g1/credits-spent", 200, R"({"credits":3.5})");
  answer("GET", "/v2/agent/g2/credits-spent", 200, "null");
  answer("GET", "/v2/agent/g3/credits-spent", 200, "12");
  answer("GET", "/v2/agent/g4/credits-spent", 200, R"({"balance":1})");
  // --select keeps only the named fields, and a field the agent lacks stays absent.
  Outcome r = run({"agent", "health", "--select", "agentId,trainingCount,creditsSpent,flags"});
  ASSERT_EQ(r.code, 0) << r.err;
  Result<json::Value> rows = json::parse(r.out);
  ASSERT_TRUE(rows) << r.out;
  // sortKeys false keeps the command's own key order, which is alphabetical here rather than the
  // --select order. Zero trainings add the "untrained" flag to g2.
  EXPECT_EQ(json::write(*rows, {.sortKeys = false}),
            R"([{"agentId":"g2","creditsSpent":0,"flags":["inactive","no-channels","untrained"],"trainingCount":0},)"
            R"({"agentId":"g3","creditsSpent":12,"flags":["no-channels"]},)"
            R"({"agentId":"g4","flags":["inactive"],"trainingCount":2},)"
            R"({"agentId":"g1","creditsSpent":3.5,"trainingCount":1}])");
  EXPECT_NE(r.err.find("warning: 1 live enrichment call(s) failed; counts shown where available\n"), std::string::npos)
      << r.err;
  // Two requests per agent, in roster order, the month without a leading zero.
  const std::vector<std::string> sent = requestLines();
  // Eight requests, two per agent; g1 comes first although the output sorts it last.
  ASSERT_EQ(sent.size(), 8u);
  EXPECT_EQ(sent[0], "GET /v2/agent/g1/trainings");
  EXPECT_EQ(sent[1], "GET /v2/agent/g1/credits-spent?" + currentMonthQuery());
}

TEST_F(AgentHealth, WithoutAMirrorTheRosterComesFromTheService) {
  answer("GET", "/v2/workspaces", 200, R"([{"id":"w1"}])");
  // The workspace's agent list may come wrapped in "agents". Agents from it have no channels,
  // handoffs or interactions.
  answer("GET", "/v2/workspace/w1/agents", 200, R"({"agents":[{"id":"x/1","name":"X","active":true}]})");
  answer("GET", "/v2/agent/x/1/trainings", 200, R"([{}])");
  answer("GET", "/v2/agent/x/1/credits-spent", 200, "2");
  Outcome r = run({"agent", "health"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "[\n  {\n    \"agentId\": \"x/1\",\n    \"agentName\": \"X\",\n    \"active\": true,\n"
            "    \"channelCount\": 0,\n    \"openHandoffs\": 0,\n    \"interactionCount\": 0,\n"
            "    \"trainingCount\": 1,\n    \"creditsSpent\": 2,\n    \"flags\": [\n      \"no-channels\"\n    ]\n"
            "  }\n]\n");
  // The third request, after the two roster reads, escapes the id "x/1" as one path segment.
  EXPECT_EQ(requestLines()[2], "GET /v2/agent/x%2F1/trainings");
  // The fallback leaves no mirror file behind.
  EXPECT_FALSE(test::pathExists(mirrorPath()));
}

TEST_F(AgentHealth, AMissingMirrorUnderLocalDataPrintsTheHint) {
  // The hint names the --db path given, and it goes to stderr while the exit code stays 0.
  const std::string hint = fmt::format(
      "no local mirror at {0}\nrun: velmora-il-cli sync --resources agents,chats,interactions,channels --db {0}\n",
      env_.home.sub("elsewhere.db"));
  struct Case {
    cmdline::Args args;
    std::string out;
  };
  // With --json or --agent the missing mirror prints an empty array; without them it prints
  // nothing.
  const Case cases[] = {
      {{"agent", "health", "--data-source", "local", "--json", "--db", env_.home.sub("elsewhere.db")}, "[]\n"},
      {{"agent", "health", "--data-source", "local", "--agent", "--db", env_.home.sub("elsewhere.db")}, "[]\n"},
      {{"agent", "health", "--data-source", "local", "--db", env_.home.sub("elsewhere.db")}, ""},
  };
  for (const Case& c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, hint);
  }
  EXPECT_EQ(server_.requests().size(), 0u);
  // Asking for a missing mirror does not create the file.
  EXPECT_FALSE(test::pathExists(env_.home.sub("elsewhere.db")));
}

TEST_F(AgentHealth, WithoutCredentialsTheLocalRosterIsShownAlone) {
  seedMirror();
  // With credentials unusable, the roster still comes from the mirror, with no training or credit
  // fields and a note on stderr.
  breakConfiguration();
  Outcome r = run({"agent", "health", "--select", "agentId,trainingCount"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(json::write(*json::parse(r.out), {.sortKeys = false}),
            R"([{"agentId":"g2"},{"agentId":"g3"},{"agentId":"g4"},{"agentId":"g1"}])");
  EXPECT_NE(r.err.find("note: no credentials for live enrichment; showing local roster only\n"), std::string::npos);

  // Local data asks nothing of the service, and an empty mirror has nothing to show.
  env_.vars.erase("VELMORA_CONFIG");
  // The mirror file does not exist yet, and the local data source prints nothing to stdout.
  r = run({"agent", "health", "--data-source", "local", "--plain", "--db", env_.home.sub("empty.db")});
  EXPECT_EQ(r.out, "");
  // An empty file opens as an empty mirror and gets its own message instead of the hint.
  test::writeTextFile(env_.home.sub("empty.db"), "");
  r = run({"agent", "health", "--data-source", "local", "--plain", "--db", env_.home.sub("empty.db")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "no agents in the local mirror; run 'velmora-il-cli sync --resources agents'\n");
  EXPECT_EQ(server_.requests().size(), 0u);
}

TEST_F(AgentHealth, AMirrorThatCannotBeOpenedEndsWithExitCode1) {
  // A text file that is not a database ends the run with exit code 1 before any request is sent.
  test::writeTextFile(env_.home.sub("bad.db"), "this is not a database, only text long enough to be read");
  Outcome r = run({"agent", "health", "--db", env_.home.sub("bad.db")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Error: opening database: "), std::string::npos) << r.err;
  EXPECT_EQ(server_.requests().size(), 0u);
}

}  // namespace
}  // namespace vl::commands::insights
