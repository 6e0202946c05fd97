// agent diff against a fake service: what differs after flattening, the fetch
// failures of one side, the order of entries, both output forms and the cache.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "insights_fixture.h"

namespace vl::commands::insights {
namespace {

class AgentDiff : public InsightsTest {
 protected:
  void scriptTwoAgents() {
    // A and B differ in many ways, but not all of them count. The tags differ only in their
    // elements, and the diff does not report them, which fits arrays being compared by length.
    // Temperature 0.5 against "0.5" is not reported either. A's "empty":"" against a key B lacks
    // counts as equal.
    answer("GET", "/v2/agent/A/settings", 200,
           R"({"model":"gpt-4o","temperature":0.5,"tags":["a","b"],"nested":{"x":1,"y":null},"empty":"",
               "longValue":"abcdefghijklmnopqrstuvwxyz"})");
    answer("GET", "/v2/agent/B/settings", 200,
           R"({"model":"gpt-4o-mini","temperature":"0.5","tags":["c","d"],"nested":{"x":true},
               "longValue":"abcdefghijklmnopqrstuvwxyZ"})");
    answer("GET", "/v2/agent/A/webhooks", 200, R"({"onTransfer":"https://a.example/h"})");
    // A failed fetch on one side is reported as a single "(fetch)" entry, with "ok" for the side
    // that worked and the error text for the other.
    answer("GET", "/v2/agent/B/webhooks", 403, R"({"error":"forbidden"})");
    answer("GET", "/v2/agent/A/intentions", 200, R"([{"name":"buy"}])");
    answer("GET", "/v2/agent/B/intentions", 200, "[]");
    // Identical transfer rules produce no entry.
    answer("GET", "/v2/agent/A/transfer-rules", 200, R"({"rules":{"to":"x"}})");
    answer("GET", "/v2/agent/B/transfer-rules", 200, R"({"rules":{"to":"x"}})");
    answer("GET", "/v2/agent/A/idle-actions", 200, R"({"enabled":true})");
    // A body that is not JSON is not a fetch error. It contributes no fields, so A's "enabled" is
    // listed against an empty value.
    answer("GET", "/v2/agent/B/idle-actions", 200, "oops, not json");
  }
};

// The text the diff shows for B's failed webhook read.
constexpr std::string_view kForbidden = R"(error: GET /v2/agent/B/webhooks returned HTTP 403: {"error":"forbidden"})";

TEST_F(AgentDiff, ListsEveryDifferingKeySortedBySectionThenField) {
  scriptTwoAgents();
  // The third argument "C" is ignored; only A and B are compared.
  Outcome r = run({"agent", "diff", "A", "B", "C"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto entry = [](std::string_view section, std::string_view field, std::string_view a, std::string_view b) {
    return fmt::format(
        "    {{\n      \"section\": \"{}\",\n      \"field\": \"{}\",\n      \"a\": {},\n      \"b\": {}\n    }}",
        section, field, json::quote(a), json::quote(b));
  };
  // Entries are sorted by section name, then by field: idle-actions comes first even though it is
  // fetched last. The top-level array of intentions shows up as field ".len".
  const std::string want =
      "{\n  \"agentA\": \"A\",\n  \"agentB\": \"B\",\n  \"differences\": [\n" +
      entry("idle-actions", "enabled", "true", "") + ",\n" + entry("intentions", ".len", "1", "0") + ",\n" +
      entry("settings", "longValue", "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyZ") + ",\n" +
      entry("settings", "model", "gpt-4o", "gpt-4o-mini") + ",\n" + entry("settings", "nested.x", "1", "true") + ",\n" +
      entry("settings", "nested.y", "<nil>", "") + ",\n" + entry("webhooks", "(fetch)", "ok", kForbidden) +
      "\n  ],\n  \"diffCount\": 7\n}\n";
  EXPECT_EQ(r.out, want);
  EXPECT_NE(r.out.find("\\u003cnil\\u003e"), std::string::npos);
  // B's request of each section is made even when A's fails, and the order is fixed.
  const std::vector<std::string> sent = requestLines();
  const std::vector<std::string> expected = {"GET /v2/agent/A/settings",       "GET /v2/agent/B/settings",
                                             "GET /v2/agent/A/webhooks",       "GET /v2/agent/B/webhooks",
                                             "GET /v2/agent/A/intentions",     "GET /v2/agent/B/intentions",
                                             "GET /v2/agent/A/transfer-rules", "GET /v2/agent/B/transfer-rules",
                                             "GET /v2/agent/A/idle-actions",   "GET /v2/agent/B/idle-actions"};
  EXPECT_EQ(sent, expected);
}

TEST_F(AgentDiff, TextTableCutsLongCellsAndCountsTheEntries) {
  scriptTwoAgents();
  Outcome r = run({"agent", "diff", "A", "B", "--plain"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto line = [](std::string_view s, std::string_view f, std::string_view a, std::string_view b) {
    // The columns are 16, 30, 20 and 20 wide.
    return fmt::format("{:<16}  {:<30}  {:<20}  {:<20}\n", s, f, a, b);
  };
  // Cells longer than 20 are cut to 17 bytes plus "...", which is why the two long values look the
  // same in the table.
  const std::string want = line("SECTION", "FIELD", "A", "B") + line("idle-actions", "enabled", "true", "") +
                           line("intentions", ".len", "1", "0") +
                           line("settings", "longValue", "abcdefghijklmnopq...", "abcdefghijklmnopq...") +
                           line("settings", "model", "gpt-4o", "gpt-4o-mini") +
                           line("settings", "nested.x", "1", "true") + line("settings", "nested.y", "<nil>", "") +
                           line("webhooks", "(fetch)", "ok", "error: GET /v2/ag...") + "\n7 difference(s).\n";
  EXPECT_EQ(r.out, want);
}

TEST_F(AgentDiff, AnAgentAgainstItselfHasNoDifferencesAndTheCacheAnswersHalf) {
  scriptTwoAgents();
  Outcome r = run({"agent", "diff", "A", "A"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "{\n  \"agentA\": \"A\",\n  \"agentB\": \"A\",\n  \"differences\": [],\n  \"diffCount\": 0,\n"
      "  \"note\": \"no differences across settings, webhooks, intentions, transfer-rules and idle-actions\"\n}\n");
  // Five requests: each section is fetched once for A, and the second side comes from the cache.
  EXPECT_EQ(server_.requests().size(), 5u);

  server_.clearLog();
  r = run({"agent", "diff", "A", "A", "--no-cache", "--plain"});
  EXPECT_EQ(r.out, "no differences across settings, webhooks, intentions, transfer-rules and idle-actions\n");
  // With --no-cache both sides are fetched, ten requests in all.
  EXPECT_EQ(server_.requests().size(), 10u);
}

}  // namespace
}  // namespace vl::commands::insights
