// The offline readers over a mirror that `sync` itself filled from a fake service:
// the type names sync records are the ones the readers look up.
#include <gtest/gtest.h>

#include "commands/sync/offline_fixture.h"

namespace vl::commands::sync {
namespace {

using test::contains;
using test::joinArgs;
using test::OfflineService;
using test::RunResult;

// Runs a real `sync` against the fake service, then checks that each offline reader finds what
// sync stored under its own type names.
TEST(SyncedMirror, ReadersAnswerFromWhatSyncStored) {
  OfflineService service;
  // Registers a GET route on the fake server that always answers 200 with the given body.
  auto serve = [&service](const std::string& path, const std::string& body) {
    service.server.on("GET", path, test::answer(200, body));
  };
  serve("/v2/workspaces", R"({"data":[{"id":"w1","name":"Main"}]})");
  serve("/v2/workspace/w1/agents", R"([{"id":"a1","name":"Refund helper"}])");
  serve("/v2/workspace/w1/chats", R"([{"id":"c1","title":"Refund for order 7"},{"id":"c2","title":"Hello"}])");
  serve("/v2/custom-field/workspace/w1", R"([{"id":"f1","name":"refund reason"}])");
  serve("/v2/chat/c1/messages",
        R"([{"id":"m1","agent_id":"a1","text":"refund sent"},{"id":"m2","agent_id":"a1","text":"thanks"}])");
  serve("/v2/chat/c2/messages", R"([{"id":"m3","text":"hi"}])");
  // These routes answer with empty lists, so every row in the mirror comes from the bodies above.
  for (const std::string path : {"/v2/workspace/w1/channels", "/v2/workspace/w1/interactions",
                                 "/v2/workspace/w1/search", "/v2/agent/a1/search", "/v2/agent/a1/intentions"}) {
    serve(path, "[]");
  }
  // The readers below only make sense over a synced mirror, so a failed sync ends the test here.
  RunResult synced = service.run({"sync"});
  ASSERT_EQ(synced.exitCode, 0) << synced.err << synced.out;

  // The hint a reader prints on standard error when the type it reads has no recorded sync time.
  const std::string neverSynced = "hint: local store has not been synced yet.";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> outHas;
    std::string err;  // a prefix of standard error; empty: nothing at all
  };
  // Expected numbers come from the served bodies: m1 and m2 carry agent a1 (2), while m3 has no
  // agent_id (<nil> 1); c1 holds two messages and c2 one; the total is 1 workspace + 1 agent + 2
  // chats + 1 field + 3 messages = 8.
  const Case cases[] = {
      {{"search", "refund"}, {"\"id\": \"f1\"", "\"id\": \"a1\"", "\"id\": \"c1\"", "\"id\": \"m1\""}, ""},
      {{"search", "refund", "--type", "chat_messages"}, {"\"id\": \"m1\"", "\"chat_id\": \"c1\""}, ""},
      {{"search", "refund", "--type", "custom_field"}, {"\"id\": \"f1\""}, ""},
      // Sync records the custom fields as custom_field, so the hyphenated name has no sync time.
      {{"search", "refund", "--type", "custom-field"}, {"\"meta\""}, neverSynced},
      {{"analytics", "--type", "chat_messages", "--group-by", "agent"},
       {"agent\tCount\n---\t-----\na1\t2\n<nil>\t1\n"},
       ""},
      {{"analytics", "--type", "chat_messages", "--group-by", "chat"}, {"chat\tCount\n---\t-----\nc1\t2\nc2\t1\n"}, ""},
      {{"analytics", "--json"},
       {"\"agents\": 1,", "\"chat_messages\": 3,", "\"chats\": 2,", "\"custom_field\": 1,", "\"workspaces\": 1\n"},
       ""},
      {{"workflow", "status"}, {"  chat_messages                  3 items\n", "\n  Total: 8 items\n"}, ""},
  };
  for (const Case& c : cases) {
    RunResult r = service.run(c.args);
    EXPECT_EQ(r.exitCode, 0) << joinArgs(c.args) << "\n" << r.err;
    for (const std::string& part : c.outHas) EXPECT_TRUE(contains(r.out, part)) << joinArgs(c.args) << "\n" << r.out;
    // An empty expectation demands a silent standard error; otherwise only the start is compared,
    // since the hint may continue with more text.
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "") << joinArgs(c.args);
    } else {
      EXPECT_TRUE(r.err.starts_with(c.err)) << joinArgs(c.args) << "\n" << r.err;
    }
  }
}

}  // namespace
}  // namespace vl::commands::sync
