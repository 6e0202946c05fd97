// agent set-alerts against a fake service: the merged configuration, the preview
// and the write, and what happens when the current configuration cannot be read.
#include <gtest/gtest.h>

#include "insights_fixture.h"

namespace vl::commands::insights {
namespace {

// A stored configuration with keys that are not events and an event URL that no requested event
// touches. Both must survive the merge, and 1.50 must keep its trailing zero.
constexpr std::string_view kCurrent = R"({"enabled":true,"retries":1.50,"onNewMessage":"https://old.example/n"})";
constexpr std::string_view kURL = "https://hooks.example.com/hook?a=1&b=2";

class SetAlerts : public InsightsTest {
 protected:
  // Counts PUT requests for agent A's webhooks over the whole test.
  size_t puts() const { return server_.count("PUT", "/v2/agent/A/webhooks"); }
};

TEST_F(SetAlerts, PreviewShowsTheMergedConfigurationAndWritesNothing) {
  answer("GET", "/v2/agent/A/webhooks", 200, std::string(kCurrent));
  // Entries are trimmed and empty ones dropped. A duplicate stays in the echoed events list but
  // yields one key in resultingWebhooks, whose keys come out sorted.
  Outcome r = run({"agent", "set-alerts", "A", "--url", std::string(kURL), "--events",
                   " transfer , finish_interaction,,transfer,"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n  \"agentId\": \"A\",\n  \"url\": \"https://hooks.example.com/hook?a=1\\u0026b=2\",\n"
            "  \"events\": [\n    \"transfer\",\n    \"finish_interaction\",\n    \"transfer\"\n  ],\n"
            "  \"applied\": false,\n  \"resultingWebhooks\": {\n    \"enabled\": true,\n"
            "    \"onFinishInteraction\": \"https://hooks.example.com/hook?a=1\\u0026b=2\",\n"
            "    \"onNewMessage\": \"https://old.example/n\",\n"
            "    \"onTransfer\": \"https://hooks.example.com/hook?a=1\\u0026b=2\",\n    \"retries\": 1.50\n  },\n"
            "  \"note\": \"dry-run: re-run with --apply to write these webhook settings\"\n}\n");
  EXPECT_EQ(puts(), 0u);

  // The plain preview puts the URL and events on one line, then the dry-run hint.
  r = run({"agent", "set-alerts", "A", "--url", "u", "--events", "lack_knowledge", "--plain"});
  EXPECT_EQ(r.out,
            "would set webhook URL u for events: lack_knowledge\n"
            "dry-run: re-run with --apply to write these webhook settings\n");
}

TEST_F(SetAlerts, ApplyWritesTheWholeConfigurationReadAfresh) {
  answer("GET", "/v2/agent/A/webhooks", 200, std::string(kCurrent));
  ASSERT_EQ(run({"agent", "set-alerts", "A", "--url", "u", "--events", "transfer"}).code, 0);
  // A change made elsewhere since the preview must not be written back over.
  answer("GET", "/v2/agent/A/webhooks", 200, R"({"enabled":false,"onCancelEvent":"https://other.example/c"})");
  answer("PUT", "/v2/agent/A/webhooks", 200, "{}");
  // With --select applied,note only applied appears, so an applied result carries no note.
  Outcome r = run({"agent", "set-alerts", "A", "--url", "u", "--events", "transfer,lack_knowledge", "--apply",
                   "--select", "applied,note"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"applied\": true\n}\n");
  ASSERT_EQ(puts(), 1u);
  // The body is the second GET's configuration, not the preview's, merged with both events and
  // written as compact JSON with sorted keys.
  EXPECT_EQ(server_.requests().back().body,
            R"({"enabled":false,"onCancelEvent":"https://other.example/c","onLackKnowLedge":"u","onTransfer":"u"})");

  // An events list of only "," sets nothing, yet a PUT still goes out with the configuration
  // unchanged; the plain line ends right after "events: ".
  r = run({"agent", "set-alerts", "A", "--url", "u", "--events", ",", "--apply", "--plain"});
  EXPECT_EQ(r.out, "set webhook URL u for events: \n");
  EXPECT_EQ(server_.requests().back().body, R"({"enabled":false,"onCancelEvent":"https://other.example/c"})");
}

// Numbers go back out with the text they were read with: 1.50, the twenty-digit id and 1e2 stay as
// written.
TEST_F(SetAlerts, NumbersKeepTheirTextWhenWrittenBack) {
  answer("GET", "/v2/agent/A/webhooks", 200, R"({"retries":1.50,"id":12345678901234567890,"f":1e2})");
  answer("PUT", "/v2/agent/A/webhooks", 200, "{}");
  ASSERT_EQ(run({"agent", "set-alerts", "A", "--url", "u", "--events", "transfer", "--apply"}).code, 0);
  EXPECT_EQ(server_.requests().back().body, R"({"f":1e2,"id":12345678901234567890,"onTransfer":"u","retries":1.50})");
}

// Each unreadable answer maps to an exit code under --apply: 404 gives 3, 401 gives 4, and a 200
// whose body is not a JSON object gives 5. "[]" parses, yet still counts as unreadable.
TEST_F(SetAlerts, AnUnreadableConfigurationIsNeverOverwritten) {
  struct Case {
    int status;
    std::string body;
    int applyCode;
  };
  const Case cases[] = {
      {404, R"({"message":"no agent"})", 3},
      {401, "denied", 4},
      {200, "[]", 5},
      {200, "not json", 5},
  };
  // puts() counts across iterations, so a zero on each pass means no case ever wrote.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    answer("GET", "/v2/agent/A/webhooks", c.status, c.body);
    answer("PUT", "/v2/agent/A/webhooks", 200, "{}");
    Outcome r = run({"agent", "set-alerts", "A", "--url", "u", "--events", "transfer", "--apply"});
    EXPECT_EQ(r.code, c.applyCode) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Error: reading the webhook configuration of agent A: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    EXPECT_EQ(puts(), 0u);

    // The preview still shows what it would set, starting from nothing, and says why.
    r = run({"agent", "set-alerts", "A", "--url", "u", "--events", "transfer", "--select", "resultingWebhooks"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "{\n  \"resultingWebhooks\": {\n    \"onTransfer\": \"u\"\n  }\n}\n");
    EXPECT_NE(r.err.find("warning: the current webhook configuration could not be read"), std::string::npos) << r.err;
  }
}

// A body of null counts as an empty configuration: no warning is printed, and only the chosen
// event is written.
TEST_F(SetAlerts, AnAgentWithoutAConfigurationGetsOnlyTheChosenEvents) {
  answer("GET", "/v2/agent/A/webhooks", 200, "null");
  answer("PUT", "/v2/agent/A/webhooks", 200, "{}");
  Outcome r = run({"agent", "set-alerts", "A", "--url", "u", "--events", "transfer", "--select", "resultingWebhooks"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"resultingWebhooks\": {\n    \"onTransfer\": \"u\"\n  }\n}\n");
  EXPECT_EQ(r.err, "");

  r = run({"agent", "set-alerts", "A", "--url", "u", "--events", "transfer", "--apply", "--plain"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "set webhook URL u for events: transfer\n");
  ASSERT_EQ(puts(), 1u);
  EXPECT_EQ(server_.requests().back().body, R"({"onTransfer":"u"})");
}

// A rejected PUT after a good read takes its exit code from the status as a read does: 403, like
// 401, gives 4.
TEST_F(SetAlerts, AFailedWriteGetsTheExitCodeOfItsStatus) {
  answer("GET", "/v2/agent/A/webhooks", 200, "{}");
  answer("PUT", "/v2/agent/A/webhooks", 403, R"({"error":"read-only key"})");
  Outcome r = run({"agent", "set-alerts", "A", "--url", "u", "--events", "transfer", "--apply"});
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("PUT /v2/agent/A/webhooks returned HTTP 403"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vl::commands::insights
