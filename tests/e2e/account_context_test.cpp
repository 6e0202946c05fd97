// agent-context, api and which through the binary: where their output goes, their
// texts and JSON, and their exit codes.
#include <gtest/gtest.h>

#include "e2e/account_fixture.h"
#include "json/json.h"

namespace vl {
namespace {

using test::AccountHome;
using test::RunResult;

// The document always goes to standard output whole: output shaping flags and
// --deliver do not reach it, and the delivery gets nothing.
TEST(AgentContext, WritesToStandardOutputOnly) {
  AccountHome h;
  const std::string sink = h.home.sub("delivered.json");
  RunResult plain = h.run({"agent-context"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.out.find('\n'), plain.out.size() - 1);
  EXPECT_TRUE(json::valid(plain.out));
  RunResult shaped =
      h.run({"agent-context", "--select", "cli", "--compact", "--quiet", "--csv", "--deliver", "file:" + sink});
  ASSERT_EQ(shaped.exitCode, 0) << shaped.err;
  EXPECT_EQ(shaped.out, plain.out);
  EXPECT_EQ(test::readTextFile(sink), "");
  RunResult pretty = h.run({"agent-context", "--pretty"});
  Result<json::Value> a = json::parse(plain.out), b = json::parse(pretty.out);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, *b);
  EXPECT_TRUE(pretty.out.starts_with("{\n  \"schema_version\": \"4\",\n  \"cli\": {\n")) << pretty.out.substr(0, 80);
  // Reading the profiles for the document creates the config directory.
  EXPECT_TRUE(test::pathExists(h.configDir()));
}

// api and which on a pipe: api answers in text unless --json is given, which in JSON;
// which without a match prints nothing unless --json is given.
TEST(DiscoveryCommands, PrintAndExit) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string outPrefix;
    std::string err;
  };
  const Case cases[] = {
      {{"api"}, 0, "Available API interfaces (9):\n\n  agent    ", ""},
      {{"api", "--json"}, 0, "{\n  \"interfaces\": [\n    {\n      \"name\": \"agent\",\n", ""},
      {{"api", "AGENT"}, 0, "agent — Get, update, and delete agent\n\nMethods:\n  agent ", ""},
      {{"api", "agent", "--json"}, 0, "{\n  \"interface\": \"agent\",\n  \"methods\": [\n", ""},
      {{"api", "doctor"},
       1,
       "",
       "Error: interface \"doctor\" not found. Run 'velmora-il-cli api' to list all interfaces\n"},
      {{"which", "chats"},
       0,
       "{\n  \"matches\": [\n    {\n      \"entry\": {\n        \"command\": \"chats broadcast\",",
       ""},
      {{"which", "stale", "tickets", "--json"}, 0, "{\n  \"matches\": []\n}\n", ""},
      {{"which", "bottleneck"},
       2,
       "",
       "Error: no match for \"bottleneck\"; try 'velmora-il-cli --help' for the full command list\n"},
  };
  AccountHome h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult r = h.run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE(r.out.starts_with(c.outPrefix)) << r.out.substr(0, 200);
    EXPECT_EQ(r.out.empty(), c.outPrefix.empty());
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace vl
