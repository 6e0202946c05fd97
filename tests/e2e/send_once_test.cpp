// Messages and records reach the service once: over connections that the
// service resets after reading a request, and when --timeout runs out between
// two sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/agent_fixture.h"
#include "support/resetting_server.h"

namespace vl {
namespace {

using test::AgentService;
using test::answer;
using test::RunResult;
using testsupport::ResettingServer;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

RunResult runAgainst(const ResettingServer& server, const std::vector<std::string>& args,
                     const std::string& stdinText = "") {
  test::TempDir home;
  test::RunOptions options;
  options.env = {{"VELMORA_BASE_URL", server.url()}, {"VELMORA_API_TOKEN", "test-token-4821"}};
  options.home = home.path();
  options.stdinText = stdinText;
  return test::runBinary(args, options);
}

std::vector<std::string> postedBodies(const ResettingServer& server) {
  std::vector<std::string> bodies;
  for (const auto& r : server.requests()) {
    if (r.method == "POST") bodies.push_back(r.body);
  }
  return bodies;
}

constexpr const char* kLost = "connection lost after the request was sent";

// Record 1 opens a connection and is answered; record 2 is reset on it and is the
// failure; record 3 goes out on a new connection.
TEST(SendOnce, ImportPostsEachRecordOnceAndReportsTheResetOne) {
  ResettingServer server;
  server.on("POST", "/contacts", 201, R"({"ok":true})");
  RunResult r = runAgainst(server, {"import", "contacts", "-i", "-"}, "{\"n\":1}\n{\"n\":2}\n{\"n\":3}\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(postedBodies(server), (std::vector<std::string>{R"({"n":1})", R"({"n":2})", R"({"n":3})"}));
  EXPECT_TRUE(contains(r.err, "warning: failed to import record: line 2: POST /contacts: read tcp 127.0.0.1:"))
      << r.err;
  EXPECT_TRUE(contains(r.err, kLost)) << r.err;
  EXPECT_TRUE(r.err.ends_with("Import complete: 2 succeeded, 1 failed, 0 skipped\n")) << r.err;
}

// Each send goes out on a connection that the lookup before it opened, and is
// reset there: two failures and two POSTs, never a message delivered twice.
TEST(SendOnce, BroadcastSendsEachMessageOnceOverResetConnections) {
  ResettingServer server;
  server.on("GET", "/v2/workspaces", 200, R"([{"id":"w1"}])");
  server.on("GET", "/v2/workspace/w1/chats", 200,
            R"([{"id":"c1","whatsappPhone":"1111"},{"id":"c2","whatsappPhone":"2222"}])");
  server.on("POST", "/v2/chat/c1/send-message", 200, "{}");
  server.on("POST", "/v2/chat/c2/send-message", 200, "{}");
  RunResult r = runAgainst(server, {"chats", "broadcast", "--phones", "1111,2222", "--message", "hi", "--apply"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(server.count("POST", "/v2/chat/c1/send-message"), 1u);
  EXPECT_EQ(server.count("POST", "/v2/chat/c2/send-message"), 1u);
  EXPECT_TRUE(contains(r.out, "\"sent\": 0\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\"error\": \"POST /v2/chat/c1/send-message: read tcp 127.0.0.1:")) << r.out;
  EXPECT_TRUE(contains(r.out, "\"error\": \"POST /v2/chat/c2/send-message: read tcp 127.0.0.1:")) << r.out;
  EXPECT_TRUE(contains(r.out, kLost)) << r.out;
}

// The first request outlasts --timeout: nothing is sent after it, and the
// requests left out fail with the deadline.
TEST(SendOnce, NoRequestStartsAfterTheTimeout) {
  testsupport::FakeResponse slow = answer(200, "{}");
  slow.delay = std::chrono::seconds(3);
  {
    AgentService service;
    service.server.on("GET", "/v2/workspaces", answer(200, R"([{"id":"w1"}])"));
    service.server.on("GET", "/v2/workspace/w1/chats",
                      answer(200, R"([{"id":"c1","whatsappPhone":"1111"},{"id":"c2","whatsappPhone":"2222"}])"));
    service.server.on("POST", "/v2/chat/c1/send-message", slow);
    service.server.on("POST", "/v2/chat/c2/send-message", answer(200, "{}"));
    RunResult r = service.run(
        {"chats", "broadcast", "--phones", "1111,2222", "--message", "hi", "--apply", "--plain", "--timeout", "1s"});
    EXPECT_EQ(service.server.count("POST", "/v2/chat/c1/send-message"), 1u);
    EXPECT_EQ(service.server.count("POST", "/v2/chat/c2/send-message"), 0u);
    EXPECT_EQ(service.server.count("GET", "/v2/workspace/w1/chats"), 1u);
    EXPECT_EQ(r.out,
              "1111                ERROR: context deadline exceeded\n"
              "2222                ERROR: context deadline exceeded\n"
              "\nsent 0/2.\n")
        << r.err;
  }
  {
    AgentService service;
    service.server.on("GET", "/v2/workspace/w1/agents", answer(200, R"([{"id":"a1"},{"id":"a2"}])"));
    service.server.on("GET", "/v2/agent/a1/credits-spent", {slow, answer(200, R"({"credits":1})")});
    service.server.on("GET", "/v2/agent/a2/credits-spent", answer(200, R"({"credits":2})"));
    RunResult r = service.run({"credits", "trend", "--workspace", "w1", "--since", "40d", "--timeout", "1s"});
    EXPECT_EQ(service.server.count("GET", "/v2/agent/a1/credits-spent"), 1u);
    EXPECT_EQ(service.server.count("GET", "/v2/agent/a2/credits-spent"), 0u);
    EXPECT_TRUE(contains(r.err, "credit-spend fetch(es) failed")) << r.err;
  }
}

}  // namespace
}  // namespace vl
