// agent-context and which through the binary: where their output goes.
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
  RunResult shaped = h.run({"agent-context", "--select", "cli", "--compact", "--quiet", "--csv", "--deliver", "file:" + sink});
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

TEST(Which, PipedOutputIsJSONAndNoMatchPrintsNothing) {
  AccountHome h;
  RunResult r = h.run({"which", "chats"});
  EXPECT_EQ(r.exitCode, 0);
  Result<json::Value> answer = json::parse(r.out);
  ASSERT_TRUE(answer.ok()) << r.out;
  EXPECT_EQ(answer->find("matches")->items().size(), 2u);
  r = h.run({"which", "bottleneck"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: no match for \"bottleneck\"; try 'velmora-il-cli --help' for the full command list\n");
}

}  // namespace
}  // namespace vl
