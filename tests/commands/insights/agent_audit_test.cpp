// agent audit against a fake service: the findings of each of the eight reads,
// the score, and both output forms.
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/core.h>

#include "insights_fixture.h"

namespace vl::commands::insights {
namespace {

// Each test first scripts an agent whose eight reads all pass, then overrides single answers so
// that only the read under test changes.
class AgentAudit : public InsightsTest {
 protected:
  // An agent with everything in place; tests change what they look at.
  void scriptHealthyAgent() {
    // The behavior prompt is exactly 50 bytes, the shortest length the case table below shows
    // counting as configured; 49 bytes gives a warning.
    answer("GET", "/v2/agent/A", 200,
           fmt::format(R"({{"name":"Sales bot","active":true,"behavior":"{}"}})", std::string(50, 'b')));
    answer("GET", "/v2/agent/A/trainings", 200, R"({"data":[{"id":"t1"},{"id":"t2"}]})");
    // An empty list of intentions still lands in "ok" as "0 intentions". Zero trainings or
    // channels, by contrast, become warnings in the next test.
    answer("GET", "/v2/agent/A/intentions", 200, "[]");
    answer("GET", "/v2/agent/A/transfer-rules", 200, R"([{"id":"r"}])");
    // A null "items" list is counted as zero idle actions, not as a failed read.
    answer("GET", "/v2/agent/A/idle-actions", 200, R"({"items":null})");
    answer("GET", "/v2/agent/A/search", 200, R"({"channels":[{"id":"c"}]})");
    // The non-empty URL is what makes webhooks configured here; "enabled":false beside it costs
    // nothing.
    answer("GET", "/v2/agent/A/webhooks", 200, R"({"onTransfer":"https://h.example/x","enabled":false})");
    // Credits arrive as a string and are printed with two decimals, so "12.5" becomes "12.50
    // credits spent this month".
    answer("GET", "/v2/agent/A/credits-spent", 200, R"({"credits":"12.5"})");
  }
};

TEST_F(AgentAudit, AHealthyAgentScoresFullMarks) {
  scriptHealthyAgent();
  // The trailing "extra" argument is accepted without an error, and with no output flag the report
  // is JSON. Its "ok" notes follow the order of the reads.
  Outcome r = run({"agent", "audit", "A", "extra"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n  \"agentId\": \"A\",\n  \"agentName\": \"Sales bot\",\n  \"active\": true,\n  \"score\": 100,\n"
            "  \"errors\": [],\n  \"warnings\": [],\n  \"ok\": [\n    \"agent is active\",\n"
            "    \"behavior prompt configured\",\n    \"2 trainings\",\n    \"0 intentions\",\n"
            "    \"1 transfer rules\",\n    \"0 idle actions\",\n    \"1 channels\",\n    \"webhooks configured\",\n"
            "    \"12.50 credits spent this month\"\n  ],\n  \"recommendations\": []\n}\n");
  // All eight reads are made once each, in this order. Only the credits read carries the month
  // query.
  const std::vector<std::string> expected = {"GET /v2/agent/A",
                                             "GET /v2/agent/A/trainings",
                                             "GET /v2/agent/A/intentions",
                                             "GET /v2/agent/A/transfer-rules",
                                             "GET /v2/agent/A/idle-actions",
                                             "GET /v2/agent/A/search",
                                             "GET /v2/agent/A/webhooks",
                                             "GET /v2/agent/A/credits-spent?" + currentMonthQuery()};
  EXPECT_EQ(requestLines(), expected);
}

// A failed agent read is an error, and the plain heading then shows the ID "A" instead of a name.
// A failed intentions read is only a warning. Single warnings cost 5 in the table below, so 65
// fits 15 for the one error: 100 - 15 - 4*5.
TEST_F(AgentAudit, AnUnreadableAgentIsStillAuditedAndTheHeadingNamesItsID) {
  scriptHealthyAgent();
  answer("GET", "/v2/agent/A", 404, R"({"message":"no such agent"})");
  // A bare empty array of trainings and a "data" wrapper with no channels both yield "none
  // configured" warnings and recommendations.
  answer("GET", "/v2/agent/A/trainings", 200, "[]");
  answer("GET", "/v2/agent/A/search", 200, R"({"data":[]})");
  // The non-JSON body "denied" is quoted verbatim in the warning. This failure adds no
  // recommendation.
  answer("GET", "/v2/agent/A/intentions", 401, "denied");
  // An empty string, null, false and an empty object all leave webhooks unconfigured.
  answer("GET", "/v2/agent/A/webhooks", 200, R"({"onTransfer":"","onFinish":null,"enabled":false,"x":{}})");
  // Without a "credits" key the credits read adds nothing to any section.
  answer("GET", "/v2/agent/A/credits-spent", 200, R"({"balance":3})");
  // The plain form prints sections in the order errors, warnings, ok, recommendations. The failed
  // agent read also drops the "active" and "behavior" notes from "ok".
  Outcome r = run({"agent", "audit", "A", "--plain"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Audit for A \u2014 score 65/100\n"
            "\nERRORS:\n  - could not load agent: GET /v2/agent/A returned HTTP 404: {\"message\":\"no such agent\"}\n"
            "\nWARNINGS:\n  - no trainings configured\n"
            "  - could not load intentions: GET /v2/agent/A/intentions returned HTTP 401: denied\n"
            "  - no channels configured\n  - no webhook events configured\n"
            "\nOK:\n  - 1 transfer rules\n  - 0 idle actions\n"
            "\nRECOMMENDATIONS:\n  - add trainings so the agent has knowledge to answer from\n"
            "  - connect at least one channel (WhatsApp or web widget) so customers can reach the agent\n"
            "  - wire webhook events with 'agent set-alerts' to get notified of transfers/finishes\n");
  // The agent's 404 does not stop the audit; all eight requests are still sent.
  EXPECT_EQ(server_.requests().size(), 8u);
}

TEST_F(AgentAudit, FindingsOfTheAgentAndWebhookReads) {
  struct Case {
    std::string agent;
    std::string webhooks;
    int score;
    std::vector<std::string> firstNotes;  // the first entries of "ok"
  };
  // Each case swaps only the agent and webhook answers of the healthy script; every other read
  // keeps its full marks.
  const Case cases[] = {
      // 49 bytes of behavior are too short, 50 are enough; an inactive agent is a warning.
      {fmt::format(R"({{"active":true,"behavior":"{}"}})", std::string(49, 'b')),
       R"({"a":"u"})",
       95,
       {"agent is active", "2 trainings"}},
      {fmt::format(R"({{"active":"true","behavior":"{}"}})", std::string(50, 'b')),
       R"({"a":"u"})",
       95,
       {"behavior prompt configured", "2 trainings"}},
      {"[1,2]", R"({"a":"u"})", 90, {"2 trainings"}},
      // A number, even 0, and an empty list count as configured events.
      {R"({"active":true})", R"({"retries":0})", 95, {"agent is active", "2 trainings"}},
      {R"({"active":true})", "[]", 95, {"agent is active", "2 trainings"}},
      {R"({"active":true})", R"({"a":false,"b":null,"c":""})", 90, {"agent is active", "2 trainings"}},
  };
  // Each case re-scripts the healthy agent first, so the overrides of the previous case do not
  // carry over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agent + " " + c.webhooks);
    scriptHealthyAgent();
    answer("GET", "/v2/agent/A", 200, c.agent);
    answer("GET", "/v2/agent/A/webhooks", 200, c.webhooks);
    // With --no-cache each case reads its newly scripted answers instead of answers cached by an
    // earlier run.
    Outcome r = run({"agent", "audit", "A", "--no-cache"});
    ASSERT_EQ(r.code, 0) << r.err;
    Result<json::Value> view = json::parse(r.out);
    ASSERT_TRUE(view) << r.out;
    EXPECT_EQ(view->find("score")->asInt64(), c.score);
    std::vector<std::string> notes;
    for (const json::Value& note : view->find("ok")->items()) notes.emplace_back(note.asString());
    // Only the leading notes are compared. If the report has fewer notes than expected, the
    // shortened list stays short and the comparison fails.
    notes.resize(std::min(notes.size(), c.firstNotes.size()));
    EXPECT_EQ(notes, c.firstNotes);
  }
}

}  // namespace
}  // namespace vl::commands::insights
