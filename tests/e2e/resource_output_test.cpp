// What the resource and promoted commands print and keep: standard input bodies,
// dry runs, partial failures, deletes, local answers and their shared mirror types,
// the reads on which the service acts, and the promoted commands' read output.
#include <gtest/gtest.h>

#include "e2e/agent_fixture.h"

namespace vl {
namespace {

using test::AgentService;
using test::answer;
using test::RunResult;

using test::RequestCase;

// Each RequestCase pairs a command that takes its body from standard input with the single request
// it must send; the fixture holds no state, and the checking lives in expectExactlyThisRequest.
class ResourceStdin : public ::testing::TestWithParam<RequestCase> {};

// Standard input replaces the body, with its numbers as written; path and query
// flags still apply.
TEST_P(ResourceStdin, SendsTheObjectReadInstead) { test::expectExactlyThisRequest(GetParam()); }

// Every case sets something beside --stdin that would otherwise shape the request. In the first
// case the body keeps 1.50 with its trailing zero while its members come out sorted by name,
// --name is dropped, and --body-json {"no":1} loses to the {"yes":1} read from stdin. Meanwhile
// --type WIDGET still fills the path, --archived still adds archived=true to the query, and 1e400,
// far beyond a double's range, is sent exactly as written.
INSTANTIATE_TEST_SUITE_P(
    FlagsAside, ResourceStdin,
    ::testing::Values(RequestCase{{"channel", "update", "A", "--stdin", "--name", "ignored"},
                                  "PUT",
                                  "/v2/channel/A",
                                  R"({"n":1.50,"name":"S"})",
                                  R"({"name":"S","n":1.50})"},
                      RequestCase{{"assistant", "create-channel", "create", "A", "--type", "WIDGET", "--stdin"},
                                  "POST",
                                  "/v2/assistant/A/create-channel/WIDGET",
                                  R"({"x":1e400})",
                                  R"({"x":1e400})"},
                      RequestCase{{"custom-field", "update-customfield", "F", "--stdin", "--archived"},
                                  "PUT",
                                  "/v2/custom-field/toggle-archive/F?archived=true",
                                  R"({"a":1})",
                                  R"({"a":1})"},
                      RequestCase{{"intention", "update", "X", "--stdin", "--body-json", R"({"no":1})"},
                                  "PUT",
                                  "/v2/intention/X",
                                  R"({"yes":1})",
                                  R"({"yes":1})"}));

TEST(ResourceOutput, DryRunPreviewsEmptyBodiesAndSendsNothing) {
  AgentService service;
  // Without --dry-run this command stops for the missing --body-json, as the checks suite shows;
  // the dry run excuses that flag and previews the method, the full URL and an empty object as the
  // body on standard error.
  RunResult send = service.run({"chat", "send-message", "create", "C", "--dry-run"});
  EXPECT_EQ(send.exitCode, 0) << send.err;
  EXPECT_TRUE(send.err.starts_with("POST " + service.server.url() + "/v2/chat/C/send-message\n  Body:\n  {}\n"))
      << send.err;
  // mcp create otherwise needs --code and --state; under --dry-run with --json it prints a result
  // object whose status is 0 and success false, its data holding only dry_run.
  RunResult mcp = service.run({"mcp", "create", "--dry-run", "--json"});
  EXPECT_EQ(mcp.exitCode, 0) << mcp.err;
  EXPECT_EQ(mcp.out,
            "{\n  \"action\": \"post\",\n  \"data\": {\n    \"dry_run\": true\n  },\n  \"dry_run\": true,\n"
            "  \"path\": \"/v2/mcp/connect\",\n  \"resource\": \"mcp\",\n  \"status\": 0,\n  \"success\": false\n}\n");
  // The promoted delete answers a dry run in the shape of a live read: meta.source is "live" and
  // results holds only dry_run.
  RunResult chat = service.run({"chat", "C", "--dry-run"});
  EXPECT_EQ(chat.exitCode, 0) << chat.err;
  EXPECT_EQ(chat.out,
            "{\n  \"meta\": {\n    \"source\": \"live\"\n  },\n  \"results\": {\n    \"dry_run\": true\n  }\n}\n");
  // All three runs together sent nothing and created no mirror file.
  EXPECT_TRUE(service.server.requests().empty());
  EXPECT_FALSE(test::pathExists(service.mirrorPath()));
}

// A dry run that a saved profile switches on excuses the required flags as --dry-run
// does, and sends nothing.
TEST(ResourceOutput, DryRunFromAProfileExcusesRequiredFlags) {
  AgentService service;
  // The profile named "dry" carries dry-run as the string "true"; --profile dry on each command
  // below switches it on.
  test::writeTextFile(service.home.sub(".config/velmora-il-cli/profiles.json"),
                      R"({"profiles":{"dry":{"name":"dry","values":{"dry-run":"true"}}}})");
  // Without the profile this command exits 2 for the missing --name; with it, the preview is a PUT
  // with an empty body.
  RunResult update = service.run({"channel", "update", "A", "--profile", "dry"});
  EXPECT_EQ(update.exitCode, 0) << update.err;
  EXPECT_TRUE(update.err.starts_with("PUT " + service.server.url() + "/v2/channel/A\n  Body:\n  {}\n")) << update.err;
  // The missing --code and --state are excused the same way, and the JSON preview reports status 0
  // and success false.
  RunResult create = service.run({"mcp", "create", "--profile", "dry", "--json"});
  EXPECT_EQ(create.exitCode, 0) << create.err;
  EXPECT_NE(create.out.find("\"path\": \"/v2/mcp/connect\",\n  \"resource\": \"mcp\",\n  \"status\": 0,\n"
                            "  \"success\": false\n}"),
            std::string::npos)
      << create.out;
  EXPECT_TRUE(service.server.requests().empty());
}

// One entry under results is what the warning below counts as "1 operation(s)";
// partialFailureError.message supplies the "half done" text.
constexpr const char* kPartialAgent =
    R"({"id":"g1","name":"n","partialFailureError":{"message":"half done"},"results":[{"resourceName":"r1"}]})";

TEST(ResourceOutput, PartialFailureNamesTheResourceAndKeepsTheMirrorClean) {
  AgentService service;
  service.server.on("POST", "/v2/workspace/W/agents", answer(200, kPartialAgent));
  RunResult quiet = service.run({"workspace", "agents", "create", "W", "--name", "n", "--json", "--quiet"});
  // Exit 6 marks the partial failure; --quiet empties standard output but not the warning and
  // error on standard error, and nothing of the answer is stored.
  EXPECT_EQ(quiet.exitCode, 6);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err,
            "warning: partial failure detected in agents response: half done\n"
            "         succeeded: 1 operation(s)\n"
            "Error: partial failure in agents response: half done\n");
  EXPECT_FALSE(test::pathExists(service.mirrorPath()));

  // The same answer is accepted with --allow-partial-failure, reported as success with status 200,
  // and this time written to the mirror.
  RunResult accepted = service.run({"workspace", "agents", "create", "W", "--allow-partial-failure", "--json"});
  EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
  EXPECT_NE(accepted.out.find("\"resource\": \"agents\",\n  \"status\": 200,\n  \"success\": true\n}"),
            std::string::npos)
      << accepted.out;
  // Written through under the parent's name, where the list's local answer finds it.
  RunResult local = service.run({"workspace", "agents", "get", "OTHER", "--data-source", "local", "--json"});
  EXPECT_EQ(local.exitCode, 0) << local.err;
  // g1 was created under workspace W yet the local read of OTHER returns it, because the local
  // list answer is not filtered by the workspace, which the warning on standard error says.
  EXPECT_NE(local.out.find("\"id\": \"g1\""), std::string::npos) << local.out;
  EXPECT_NE(local.err.find("warning: local data is unfiltered"), std::string::npos) << local.err;
}

TEST(ResourceOutput, DeletesAndTheirMissingTargets) {
  AgentService service;
  service.server.on("DELETE", "/v2/chat/C/messages", answer(404, R"({"message":"gone"})"));
  service.server.on("DELETE", "/v2/interaction/I", answer(404, R"({"message":"gone"})"));
  RunResult missing = service.run({"chat", "messages", "delete", "C"});
  // A 404 on a delete exits 3; with --ignore-missing it exits 0 and prints a compact one-line noop
  // object instead of indented JSON.
  EXPECT_EQ(missing.exitCode, 3) << missing.err;
  RunResult noop = service.run({"chat", "messages", "delete", "C", "--ignore-missing", "--json"});
  EXPECT_EQ(noop.exitCode, 0) << noop.err;
  EXPECT_EQ(noop.out, "{\"status\":\"noop\",\"reason\":\"already_deleted\"}\n");
  // The promoted delete is no generated delete: --ignore-missing does not apply.
  RunResult promoted = service.run({"interaction", "I", "--ignore-missing"});
  // Still exit 3 with a not-found hint, and no run here created the mirror.
  EXPECT_EQ(promoted.exitCode, 3) << promoted.err;
  EXPECT_NE(promoted.err.find("hint: resource not found"), std::string::npos) << promoted.err;
  EXPECT_FALSE(test::pathExists(service.mirrorPath()));
}

TEST(ResourceOutput, PromotedDeletePrintsTheAnswerAsALiveRead) {
  AgentService service;
  service.server.on("DELETE", "/v2/chat/C", answer(200, R"({"deleted":true,"n":1.50})"));
  // The service's answer comes back wrapped as a live read, even under --quiet, with 1.50 printed
  // as written; a delete stores nothing.
  RunResult r = service.run({"chat", "C", "--json", "--quiet"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n  \"meta\": {\n    \"source\": \"live\"\n  },\n  \"results\": {\n    \"deleted\": true,\n"
            "    \"n\": 1.50\n  }\n}\n");
  EXPECT_FALSE(test::pathExists(service.mirrorPath()));
}

TEST(ResourceOutput, MessagesOfChatsAndInteractionsShareOneMirrorType) {
  AgentService service;
  service.server.on("GET", "/v2/interaction/I/messages", answer(200, R"([{"id":"m1","text":"oi"}])"));
  // This live read stores m1 under the messages type that chat reads share, so the chat read of C
  // below finds it although it came from an interaction.
  RunResult live = service.run({"interaction", "messages", "get", "I"});
  ASSERT_EQ(live.exitCode, 0) << live.err;

  RunResult chat = service.run({"chat", "messages", "get", "C", "--data-source", "local"});
  EXPECT_EQ(chat.exitCode, 0) << chat.err;
  EXPECT_NE(chat.out.find("\"id\": \"m1\""), std::string::npos) << chat.out;
  // The reason is user_requested because local was asked for, and the unfiltered warning appears
  // because nothing ties m1 to chat C.
  EXPECT_NE(chat.out.find("\"reason\": \"user_requested\""), std::string::npos) << chat.out;
  EXPECT_NE(chat.err.find("warning: local data is unfiltered"), std::string::npos) << chat.err;

  // A single read looks up the last segment of its path, "messages".
  RunResult single = service.run({"interaction", "messages", "get", "I", "--data-source", "local"});
  // Exit 5 marks a local miss; a single read has nothing to filter, so no unfiltered warning is
  // printed.
  EXPECT_EQ(single.exitCode, 5);
  EXPECT_NE(single.err.find("resource \"messages\" with ID \"messages\" not found in local store"), std::string::npos)
      << single.err;
  EXPECT_EQ(single.err.find("unfiltered"), std::string::npos) << single.err;
}

TEST(ResourceOutput, LocalSingleReadsWithoutAMirror) {
  AgentService service;
  RunResult r = service.run({"channel", "config", "get", "X", "--data-source", "local"});
  // With no mirror at all a local single read exits 5 with advice to sync first, and the lookup
  // does not create the mirror file.
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_NE(r.err.find("no local data. Run 'velmora-il-cli sync' first"), std::string::npos) << r.err;
  EXPECT_FALSE(test::pathExists(service.mirrorPath()));
}

TEST(ResourceOutput, WorkspacesAnswerLiveThenFromTheMirror) {
  AgentService service;
  service.server.on("GET", "/v2/workspaces", answer(200, R"([{"id":"w1","name":"Main"}])"));
  // The extra positional "ignored" does not make the run fail; the live answer is stored for the
  // local read that follows.
  RunResult live = service.run({"workspaces", "ignored"});
  ASSERT_EQ(live.exitCode, 0) << live.err;
  EXPECT_NE(live.out.find("\"source\": \"live\""), std::string::npos) << live.out;
  RunResult local = service.run({"workspaces", "--data-source", "local"});
  EXPECT_EQ(local.exitCode, 0) << local.err;
  EXPECT_NE(local.out.find("\"reason\": \"user_requested\""), std::string::npos) << local.out;
  EXPECT_NE(local.out.find("\"resource_type\": \"workspaces\""), std::string::npos) << local.out;
  EXPECT_NE(local.out.find("\"id\": \"w1\""), std::string::npos) << local.out;
  // One GET in all shows that the local read answered from the mirror without contacting the
  // service.
  EXPECT_EQ(service.server.count("GET", "/v2/workspaces"), 1u);
}

// The service switches a tool on or off, or synchronises tools, on these GETs: each
// run reaches it, and none is kept, while an ordinary read is cached and kept.
TEST(ResourceOutput, ReadsThatChangeStateAlwaysReachTheServiceAndAreNotKept) {
  AgentService service;
  service.server.on("GET", "/v2/mcp/M/tool/T/active", answer(200, R"({"id":"active","on":true})"));
  service.server.on("GET", "/v2/mcp/M/sync-tools", answer(200, R"({"id":"sync-tools"})"));
  // Both runs must reach the service: the count of 2 below shows the second was not answered from
  // any cache.
  for (int i = 0; i < 2; ++i) {
    RunResult r = service.run({"mcp", "tool", "get", "M", "T"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"on\": true"), std::string::npos) << r.out;
  }
  EXPECT_EQ(service.run({"mcp", "sync-tools", "get", "M"}).exitCode, 0);
  EXPECT_EQ(service.server.count("GET", "/v2/mcp/M/tool/T/active"), 2u);
  // Neither the tool switch nor sync-tools created the mirror.
  EXPECT_FALSE(test::pathExists(service.mirrorPath()));

  service.server.on("GET", "/v2/mcp/M/tools", answer(200, R"([{"id":"t1"}])"));
  // An ordinary list read by contrast is fetched once: the second run answers from the mirror,
  // which now exists.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(service.run({"mcp", "tools", "get", "M"}).exitCode, 0);
  EXPECT_EQ(service.server.count("GET", "/v2/mcp/M/tools"), 1u);
  EXPECT_TRUE(test::pathExists(service.mirrorPath()));
}

TEST(ResourceOutput, VerifyModeAnswersMutationsWithoutSending) {
  AgentService service;
  // IRONLEAF_VERIFY=1 makes the mutation answer with status 200, success false and verify_noop
  // true, without sending a request or creating the mirror.
  RunResult r =
      service.run({"custom-field", "update-customfield", "F", "--archived", "--json"}, "", {{"IRONLEAF_VERIFY", "1"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"resource\": \"custom-field\",\n  \"status\": 200,\n  \"success\": false,\n"
                       "  \"verify_noop\": true\n}"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(service.server.requests().empty());
  EXPECT_FALSE(test::pathExists(service.mirrorPath()));
}

}  // namespace
}  // namespace vl
