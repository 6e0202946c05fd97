// Every value a command puts into a request path stays inside its own segment:
// an id holding "/", "#", "?", "%", a blank or a line break reaches the resource it
// names and no other, and "." or ".." is refused before anything is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/agent_fixture.h"

namespace vl {
namespace {

using test::AgentService;
using test::answer;

// A command line with "{id}" where the value goes, and the path that every request
// it sends must begin with, the value standing escaped for "{id}".
struct PathCase {
  std::vector<std::string> args;
  std::string prefix;
};

const PathCase kCommands[] = {
    {{"agent", "get", "{id}"}, "/v2/agent/{id}"},
    {{"chat", "{id}"}, "/v2/chat/{id}"},
    {{"agent", "set-alerts", "{id}", "--url", "https://hooks.example/h", "--events", "transfer", "--apply"},
     "/v2/agent/{id}/webhooks"},
    {{"agent", "audit", "{id}"}, "/v2/agent/{id}"},
    {{"agent", "diff", "{id}", "{id}"}, "/v2/agent/{id}/"},
    {{"agent", "bulk-set-model", "--workspace", "{id}", "--from", "a", "--to", "b"}, "/v2/workspace/{id}/agents"},
    {{"credits", "alert", "--workspace", "{id}", "--threshold", "5"}, "/v2/workspace/{id}/credits"},
    {{"credits", "trend", "--workspace", "{id}"}, "/v2/workspace/{id}/agents"},
    {{"chats", "find", "--workspace", "{id}", "--phone", "+5511999990000"}, "/v2/workspace/{id}/"},
    {{"chats", "broadcast", "--workspace", "{id}", "--phones", "+5511999990000", "--message", "hi"},
     "/v2/workspace/{id}/"},
};

struct Value {
  std::string text;
  std::string escaped;
};

const Value kValues[] = {
    {"a/b", "a%2Fb"}, {"ag_1#", "ag_1%23"}, {"q?x=1", "q%3Fx=1"}, {"50%", "50%25"},
    {"a b", "a%20b"}, {"a\nb", "a%0Ab"},    {"...", "..."},
};

std::vector<std::string> withValue(const std::vector<std::string>& args, const std::string& value) {
  std::vector<std::string> out;
  for (const std::string& a : args) out.push_back(a == "{id}" ? value : a);
  return out;
}

std::string replaced(std::string text, const std::string& value) { return text.replace(text.find("{id}"), 4, value); }

class PathSegments : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathSegments, AValueFromTheCommandLineStaysInItsSegment) {
  const PathCase& c = GetParam();
  for (const Value& v : kValues) {
    AgentService svc;
    // Whatever the command reads answers an empty object: a write goes ahead.
    const std::string want = replaced(c.prefix, v.escaped);
    svc.server.on("GET", test::pathOf(want), answer(200, "{}"));
    const std::vector<std::string> args = withValue(c.args, v.text);
    const test::RunResult r = svc.run(args);
    const auto requests = svc.server.requests();
    ASSERT_FALSE(requests.empty()) << test::joinArgs(args) << "\n" << r.err;
    for (const auto& req : requests) {
      EXPECT_TRUE(req.target.starts_with(want)) << test::joinArgs(args) << " sent " << req.method << " " << req.target;
    }
  }
}

TEST_P(PathSegments, DotSegmentsAreUsageErrorsBeforeAnyRequest) {
  for (const std::string dots : {".", ".."}) {
    AgentService svc;
    const std::vector<std::string> args = withValue(GetParam().args, dots);
    const test::RunResult r = svc.run(args);
    EXPECT_EQ(r.exitCode, 2) << test::joinArgs(args) << "\n" << r.err;
    EXPECT_NE(r.err.find("a path argument cannot be \".\" or \"..\""), std::string::npos) << r.err;
    EXPECT_TRUE(svc.server.requests().empty()) << test::joinArgs(args);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, PathSegments, ::testing::ValuesIn(kCommands));

// An id the service answers with is a path segment too: the agents of a workspace
// and the chat a broadcast goes to.
TEST(ServicePathSegments, AnIDFromTheServiceStaysInItsSegment) {
  AgentService svc;
  svc.server.on("GET", "/v2/workspace/w1/agents", answer(200, R"([{"id":"x/y#z","name":"A"},{"id":".."}])"));
  svc.server.on("GET", "/v2/workspace/w1/chats", answer(200, R"([{"id":"c?1","whatsappPhone":"+5511999990000"}])"));
  svc.server.on("POST", "/v2/chat/c?1/send-message", answer(200, "{}"));
  const test::RunResult trend = svc.run({"credits", "trend", "--workspace", "w1"});
  const test::RunResult sent =
      svc.run({"chats", "broadcast", "--workspace", "w1", "--phones", "+5511999990000", "--message", "hi", "--apply"});
  std::vector<std::string> targets;
  for (const auto& req : svc.server.requests()) targets.push_back(req.method + " " + req.target);
  for (const std::string& t : targets) {
    EXPECT_EQ(t.find("/.."), std::string::npos) << t;
    EXPECT_EQ(t.find("x/y"), std::string::npos) << t;
  }
  EXPECT_NE(std::find(targets.begin(), targets.end(), "POST /v2/chat/c%3F1/send-message"), targets.end()) << sent.err;
  EXPECT_NE(trend.out.find(R"(invalid agentId \"..\")"), std::string::npos) << trend.out;
  bool agentRead = false;
  for (const std::string& t : targets) agentRead |= t.starts_with("GET /v2/agent/x%2Fy%23z/credits-spent?");
  EXPECT_TRUE(agentRead) << trend.err;
}

}  // namespace
}  // namespace vl
