// What the agent commands print and keep: read and mutation envelopes, dry run and
// verify mode, partial failures with exit code 6, and write-through to the mirror.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "e2e/agent_fixture.h"
#include "json/json.h"

namespace vl {
namespace {

using test::AgentService;
using test::answer;
using test::RunResult;

TEST(AgentOutput, MutationEnvelopeHasSortedKeysAndKeepsNumberTexts) {
  AgentService service;
  service.server.on("PUT", "/v2/agent/A/active", answer(200, R"({"z":1.50,"a":{"y":2,"b":12345678901234567890}})"));
  RunResult r = service.run({"agent", "active", "update", "A", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n"
            "  \"action\": \"put\",\n"
            "  \"data\": {\n"
            "    \"a\": {\n"
            "      \"b\": 12345678901234567890,\n"
            "      \"y\": 2\n"
            "    },\n"
            "    \"z\": 1.50\n"
            "  },\n"
            "  \"path\": \"/v2/agent/A/active\",\n"
            "  \"resource\": \"active\",\n"
            "  \"status\": 200,\n"
            "  \"success\": true\n"
            "}\n");
}

TEST(AgentOutput, DryRunEnvelope) {
  AgentService service;
  RunResult r = service.run({"agent", "webhooks", "update", "A", "--on-transfer", "u", "--dry-run", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n"
            "  \"action\": \"put\",\n"
            "  \"data\": {\n"
            "    \"dry_run\": true\n"
            "  },\n"
            "  \"dry_run\": true,\n"
            "  \"path\": \"/v2/agent/A/webhooks\",\n"
            "  \"resource\": \"webhooks\",\n"
            "  \"status\": 0,\n"
            "  \"success\": false\n"
            "}\n");
  EXPECT_TRUE(service.server.requests().empty());
  EXPECT_FALSE(test::pathExists(service.mirrorPath()));
}

TEST(AgentOutput, VerifyModeIsANoopThatStoresNothing) {
  AgentService service;
  RunResult r = service.run({"agent", "update", "A", "--name", "n", "--json"}, "", {{"IRONLEAF_VERIFY", "1"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"__il_verify_synthetic__\": true"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"status\": 200,\n  \"success\": false,\n  \"verify_noop\": true\n}"), std::string::npos)
      << r.out;
  EXPECT_TRUE(service.server.requests().empty());
  EXPECT_FALSE(test::pathExists(service.mirrorPath()));
}

TEST(AgentOutput, DeleteEnvelopeAndMissingTargets) {
  AgentService service;
  service.server.on("DELETE", "/v2/agent/A", answer(204, ""));
  RunResult r = service.run({"agent", "delete", "A", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n  \"action\": \"delete\",\n  \"path\": \"/v2/agent/A\",\n  \"resource\": \"agent\",\n"
            "  \"status\": 204,\n  \"success\": true\n}\n");

  service.server.on("DELETE", "/v2/agent/B", answer(404, R"({"id":"B"})"));
  r = service.run({"agent", "delete", "B"});
  EXPECT_EQ(r.exitCode, 3) << r.err;
  r = service.run({"agent", "delete", "B", "--ignore-missing", "--json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"reason\":\"already_deleted\""), std::string::npos) << r.out;
  // A delete never writes its answer through.
  EXPECT_FALSE(test::pathExists(service.mirrorPath()));
}

TEST(AgentOutput, QuietSilencesMutationsButNotReads) {
  AgentService service;
  service.server.on("PUT", "/v2/agent/A", answer(200, R"({"id":"A"})"));
  service.server.on("GET", "/v2/agent/A", answer(200, R"({"id":"A"})"));
  RunResult put = service.run({"agent", "update", "A", "--json", "--quiet"});
  EXPECT_EQ(put.exitCode, 0) << put.err;
  EXPECT_EQ(put.out, "");
  RunResult get = service.run({"agent", "get", "A", "--json", "--quiet"});
  EXPECT_EQ(get.exitCode, 0) << get.err;
  EXPECT_NE(get.out.find("\"results\": {\n    \"id\": \"A\"\n  }"), std::string::npos) << get.out;
}

TEST(AgentOutput, ReadsOnAPipe) {
  AgentService service;
  service.server.on("GET", "/v2/agent/A/settings", answer(200, R"({"timezone":"UTC","max":20.0})"));
  RunResult envelope = service.run({"agent", "settings", "get", "A"});
  EXPECT_EQ(envelope.exitCode, 0) << envelope.err;
  EXPECT_TRUE(envelope.out.starts_with("{\n  \"meta\": {\n")) << envelope.out;
  EXPECT_NE(envelope.out.find("\"source\": \"live\""), std::string::npos) << envelope.out;
  EXPECT_TRUE(envelope.out.ends_with("  \"results\": {\n    \"timezone\": \"UTC\",\n    \"max\": 20.0\n  }\n}\n"))
      << envelope.out;
  RunResult plain = service.run({"agent", "settings", "get", "A", "--plain"});
  EXPECT_EQ(plain.out, "{\n  \"timezone\": \"UTC\",\n  \"max\": 20.0\n}\n");
  RunResult selected = service.run({"agent", "settings", "get", "A", "--select", "timezone", "--json"});
  EXPECT_NE(selected.out.find("\"results\": {\n    \"timezone\": \"UTC\"\n  }"), std::string::npos) << selected.out;
}

// A large answer goes out in pieces larger than the output's buffer, between the
// envelope's small writes: the text arrives whole and in order.
TEST(AgentOutput, LargeReadsOnAPipeComeWhole) {
  std::string list = "[";
  for (int i = 0; i < 5000; ++i) {
    list += fmt::format(R"({}{{"id":"a{}","note":"x<y & z","n":{}.50}})", i ? "," : "", i, i);
  }
  list += "]";
  AgentService service;
  service.server.on("GET", "/v2/agent/A/settings", answer(200, list));
  RunResult r = service.run({"agent", "settings", "get", "A"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"meta\": {\n    \"source\": \"live\"\n  },\n  \"results\": " + *json::indentRaw(list, "  ") +
                       "\n}\n");
}

// The service did what was asked, so an answer that is not JSON is shown as it
// came (a 204 shows nothing) instead of failing the command.
TEST(AgentOutput, MutationAnswersThatAreNotJSONPrintAsText) {
  AgentService service;
  testsupport::FakeResponse text = answer(200, "updated");
  text.contentType = "text/plain";
  service.server.on("PUT", "/v2/agent/A", text);
  service.server.on("DELETE", "/v2/agent/A", answer(204, ""));
  RunResult put = service.run({"agent", "update", "A", "--name", "x", "--plain"});
  EXPECT_EQ(put.exitCode, 0) << put.err;
  EXPECT_EQ(put.out, "updated\n");
  RunResult del = service.run({"agent", "delete", "A", "--plain"});
  EXPECT_EQ(del.exitCode, 0) << del.err;
  EXPECT_EQ(del.out, "");
}

constexpr const char* kPartialIntention =
    R"({"id":"i1","agentId":"A","description":"d","partialFailureError":{"message":"half done"},)"
    R"("results":[{"resourceName":"r1"}]})";

std::vector<std::string> createIntention(std::vector<std::string> extra) {
  std::vector<std::string> args = {"agent", "intentions", "create", "A", "--stdin", "--json"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

TEST(AgentOutput, PartialFailurePrintsWarnsStoresNothingAndExitsSix) {
  AgentService service;
  service.server.on("POST", "/v2/agent/A/intentions", answer(200, kPartialIntention));
  RunResult r = service.run(createIntention({}), R"({"description":"d"})");
  EXPECT_EQ(r.exitCode, 6);
  EXPECT_EQ(r.err,
            "warning: partial failure detected in intentions response: half done\n"
            "         succeeded: 1 operation(s)\n"
            "Error: partial failure in intentions response: half done\n");
  EXPECT_NE(r.out.find("\"partial_failure\": {\n    \"field\": \"partialFailureError\",\n    \"message\": \"half "
                       "done\",\n    \"resource_names\": [\n"
                       "      \"r1\"\n    ]\n  },"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"success\": false"), std::string::npos) << r.out;
  EXPECT_FALSE(test::pathExists(service.mirrorPath()));
}

TEST(AgentOutput, AcceptedPartialFailureSucceedsAndWritesThrough) {
  AgentService service;
  service.server.on("POST", "/v2/agent/A/intentions", answer(200, kPartialIntention));
  RunResult r = service.run(createIntention({"--allow-partial-failure"}), R"({"description":"d"})");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"success\": true"), std::string::npos) << r.out;
  EXPECT_TRUE(r.err.starts_with("warning: partial failure detected in intentions response: half done\n")) << r.err;

  RunResult local = service.run({"agent", "intentions", "get", "A", "--data-source", "local", "--json"});
  EXPECT_EQ(local.exitCode, 0) << local.err;
  EXPECT_NE(local.out.find("\"id\": \"i1\""), std::string::npos) << local.out;
  EXPECT_NE(local.out.find("\"source\": \"local\""), std::string::npos) << local.out;
}

TEST(AgentOutput, ApiErrorsKeepTheirExitCodes) {
  struct Case {
    int status;
    int exitCode;
  };
  for (Case c : {Case{401, 4}, Case{403, 4}, Case{404, 3}, Case{409, 5}, Case{400, 5}}) {
    AgentService service;
    service.server.on("POST", "/v2/agent/A/trainings", answer(c.status, R"({"message":"no"})"));
    RunResult r = service.run({"agent", "trainings", "create", "A", "--body-json", "{}"});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.status << "\n" << r.err;
    EXPECT_FALSE(test::pathExists(service.mirrorPath()));
  }
}

}  // namespace
}  // namespace vl
