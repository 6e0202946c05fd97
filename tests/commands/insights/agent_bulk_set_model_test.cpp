// agent bulk-set-model against a fake service: which agents match, what a write
// sends, failures of single agents, and how the workspace is found.
#include <gtest/gtest.h>

#include "insights_fixture.h"

namespace vl::commands::insights {
namespace {

// Workspace w1 holds eight agent entries, each built to test one rule of matching or of finding an
// id.
class BulkSetModel : public InsightsTest {
 protected:
  void scriptWorkspace() {
    // Only the first workspace of the "data" list is used; w2 is never read.
    answer("GET", "/v2/workspaces", 200, R"({"data":[{"id":"w1"},{"id":"w2"}]})");
    // An entry may give its id as "id" or "_id" (a3). The entry without any id ("NoId") gets no
    // settings read at all.
    answer("GET", "/v2/workspace/w1/agents", 200,
           R"([{"id":"a1","name":"Alpha"},{"id":"a2","name":"Beta"},{"_id":"a3"},{"id":"a4","name":"Case"},
               {"id":"a5","name":"Blank"},{"id":"a6","name":"Gone"},{"name":"NoId"},{"id":"a/8","name":"Slash"}])");
    answer("GET", "/v2/agent/a1/settings", 200, R"({"model":"gpt-old","temperature":0.70})");
    // a2 is left out of the matches: its empty "model" is taken as its model and does not fall
    // through to "llmModel". a3's null "model" does fall through.
    answer("GET", "/v2/agent/a2/settings", 200, R"({"model":"","llmModel":"gpt-old"})");
    answer("GET", "/v2/agent/a3/settings", 200, R"({"model":null,"llmModel":"gpt-old","n":1.0})");
    // Matching is exact, so the upper-case value (a4) and the value with a leading space (a5) are
    // not matches.
    answer("GET", "/v2/agent/a4/settings", 200, R"({"model":"GPT-OLD"})");
    answer("GET", "/v2/agent/a5/settings", 200, R"({"aiModel":" gpt-old"})");
    // An agent whose settings cannot be read (a6) is left out of the preview without any message.
    answer("GET", "/v2/agent/a6/settings", 404, "{}");
    answer("GET", "/v2/agent/a/8/settings", 200, R"({"gptModel":"gpt-old"})");
  }

  // Collects target and body of every PUT in request order, so a test can check both whether any
  // write happened and what each write sent.
  std::vector<std::string> putBodies() const {
    std::vector<std::string> bodies;
    for (const auto& r : server_.requests()) {
      if (r.method == "PUT") bodies.push_back(r.target + " " + r.body);
    }
    return bodies;
  }
};

TEST_F(BulkSetModel, PreviewListsTheAgentsWhoseModelIsExactlyFrom) {
  scriptWorkspace();
  Outcome r = run({"agent", "bulk-set-model", "--from", "gpt-old", "--to", "gpt-new"});
  ASSERT_EQ(r.code, 0) << r.err;
  // "agentName" is omitted for a3, whose entry has no name. Targets keep the order of the agent
  // list.
  EXPECT_EQ(r.out,
            "{\n  \"from\": \"gpt-old\",\n  \"to\": \"gpt-new\",\n  \"applied\": false,\n  \"targets\": [\n"
            "    {\n      \"agentId\": \"a1\",\n      \"agentName\": \"Alpha\",\n      \"modelKey\": \"model\",\n"
            "      \"from\": \"gpt-old\",\n      \"applied\": false\n    },\n"
            "    {\n      \"agentId\": \"a3\",\n      \"modelKey\": \"llmModel\",\n      \"from\": \"gpt-old\",\n"
            "      \"applied\": false\n    },\n"
            "    {\n      \"agentId\": \"a/8\",\n      \"agentName\": \"Slash\",\n      \"modelKey\": \"gptModel\",\n"
            "      \"from\": \"gpt-old\",\n      \"applied\": false\n    }\n  ],\n  \"count\": 3,\n"
            "  \"note\": \"dry-run: 3 agent(s) would migrate from \\\"gpt-old\\\" to \\\"gpt-new\\\"; re-run with "
            "--apply to write\"\n}\n");
  // A dry run writes nothing.
  EXPECT_TRUE(putBodies().empty());
  // Ids from the service's answers are escaped as one path segment.
  std::vector<std::string> sent = requestLines();
  EXPECT_EQ(sent.front(), "GET /v2/workspaces");
  // The id "a/8" from the agent list goes out as "a%2F8".
  EXPECT_EQ(sent.back(), "GET /v2/agent/a%2F8/settings");
  // Nine requests: the workspace list, the agent list and seven settings reads. The agent without
  // an id gets none.
  EXPECT_EQ(sent.size(), 9u);

  // The plain form labels each agent by its name, or by its id when it has no name.
  r = run({"agent", "bulk-set-model", "--from", "gpt-old", "--to", "gpt-new", "--plain"});
  EXPECT_EQ(r.out,
            "would migrate Alpha [model: gpt-old -> gpt-new]\n"
            "would migrate a3 [llmModel: gpt-old -> gpt-new]\n"
            "would migrate Slash [gptModel: gpt-old -> gpt-new]\n"
            "\n3 agent(s) match. Re-run with --apply to write.\n");
}

TEST_F(BulkSetModel, ApplyWritesFreshSettingsAgentByAgentAndReportsEachFailure) {
  scriptWorkspace();
  ASSERT_EQ(run({"agent", "bulk-set-model", "--from", "gpt-old", "--to", "gpt-new"}).code, 0);
  // The preview read a1 with temperature 0.70. The PUT below carries 0.90, so the write starts
  // from settings read during the apply run, not from the earlier preview.
  answer("GET", "/v2/agent/a1/settings", 200, R"({"model":"gpt-old","temperature":0.90})");
  answer("PUT", "/v2/agent/a1/settings", 200, "{}");
  // a3's write fails with HTTP 400. The run still writes the agents after it, reports the failure
  // on a3's line and exits 0.
  answer("PUT", "/v2/agent/a3/settings", 400, R"({"error":"bad model"})");
  answer("PUT", "/v2/agent/a/8/settings", 200, "{}");
  // Clearing the log leaves only the apply run's requests for putBodies.
  server_.clearLog();
  Outcome r = run({"agent", "bulk-set-model", "--from", "gpt-old", "--to", "gpt-new", "--apply", "--plain"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "migrated Alpha [model: gpt-old -> gpt-new]  (applied)\n"
            "migrated a3 [llmModel: gpt-old -> gpt-new]  ERROR: PUT /v2/agent/a3/settings returned HTTP 400: "
            "{\"error\":\"bad model\"}\n"
            "migrated Slash [gptModel: gpt-old -> gpt-new]  (applied)\n");
  // Each body is the whole settings object with only the matched key changed. Number text such as
  // 0.90 and 1.0 and the null are kept, and keys come out sorted: a3's order model, llmModel, n
  // becomes llmModel, model, n.
  const std::vector<std::string> expected = {R"(/v2/agent/a1/settings {"model":"gpt-new","temperature":0.90})",
                                             R"(/v2/agent/a3/settings {"llmModel":"gpt-new","model":null,"n":1.0})",
                                             R"(/v2/agent/a%2F8/settings {"gptModel":"gpt-new"})"};
  EXPECT_EQ(putBodies(), expected);
}

TEST_F(BulkSetModel, NoMatchIsACountOfZeroWithANote) {
  scriptWorkspace();
  // "gpt-old " with a trailing space is not trimmed, so it matches nothing, with or without
  // --apply. The note quotes the space.
  for (const cmdline::Args& args :
       {cmdline::Args{"agent", "bulk-set-model", "--from", "gpt-old ", "--to", "x"},
        cmdline::Args{"agent", "bulk-set-model", "--from", "gpt-old ", "--to", "x", "--apply"}}) {
    Outcome r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    Result<json::Value> view = json::parse(r.out);
    ASSERT_TRUE(view) << r.out;
    EXPECT_EQ(json::write(*view->find("targets")), "[]");
    // The count must be the plain number 0.
    EXPECT_EQ(view->find("count")->text(), "0");
    EXPECT_EQ(view->find("note")->asString(), "no agents currently use model \"gpt-old \"");
  }
  // In the plain form, no match prints just the note.
  Outcome r = run({"agent", "bulk-set-model", "--from", "none", "--to", "x", "--plain"});
  EXPECT_EQ(r.out, "no agents currently use model \"none\"\n");
  // The log was never cleared in this test, so this covers the --apply run too: no match means no
  // write.
  EXPECT_TRUE(putBodies().empty());
}

TEST_F(BulkSetModel, TheWorkspaceComesFromTheFlagOrTheFirstOfTheAccount) {
  struct Case {
    std::string workspaces;  // the answer of /v2/workspaces
    cmdline::Args extra;
    int code;
    std::string firstTwo;  // the first two requests, or the error
  };
  // The --workspace value is trimmed, and then /v2/workspaces is never requested.
  const Case cases[] = {
      {R"([{"id":"w1"}])", {"--workspace", " ws1 "}, 0, "GET /v2/workspace/ws1/agents"},
      {R"([{"_id":"w/2"}])", {}, 0, "GET /v2/workspaces|GET /v2/workspace/w%2F2/agents"},
      {R"({"data":[]})", {}, 5, "no workspaces found on this account"},
      {R"([{"id":3}])", {}, 5, "first workspace has no id field"},
      {R"([{"id":"w1"}])", {"--workspace", ".."}, 2, "a path argument cannot be"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstTwo);
    server_.clearLog();
    answer("GET", "/v2/workspaces", 200, c.workspaces);
    // Both agent lists are empty, so no settings reads follow. The log then holds only the
    // workspace requests, and "firstTwo" is the whole log.
    answer("GET", "/v2/workspace/ws1/agents", 200, "[]");
    answer("GET", "/v2/workspace/w/2/agents", 200, "[]");
    cmdline::Args args = {"agent", "bulk-set-model", "--from", "a", "--to", "b", "--no-cache"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Outcome r = run(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    if (c.code != 0) {
      EXPECT_NE(r.err.find(c.firstTwo), std::string::npos) << r.err;
      continue;
    }
    std::string sent;
    // Requests are joined with "|" so a single string can be compared with the case.
    for (const std::string& line : requestLines()) sent += (sent.empty() ? "" : "|") + line;
    EXPECT_EQ(sent, c.firstTwo);
  }
  answer("GET", "/v2/workspaces", 200, R"([{"id":"w1"}])");
  answer("GET", "/v2/workspace/w1/agents", 401, "expired");
  // A failed agent-list read (HTTP 401) ends with exit code 4, apart from the 5 for workspace
  // problems.
  EXPECT_EQ(run({"agent", "bulk-set-model", "--from", "a", "--to", "b", "--no-cache"}).code, 4);
}

}  // namespace
}  // namespace vl::commands::insights
