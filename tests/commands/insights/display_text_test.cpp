// Service text in the tables and lines the insight commands lay out themselves:
// its control characters are shown escaped, so that a name or a message can
// neither drive the terminal nor break a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fixed_clock.h"
#include "insights_fixture.h"

namespace vl::cli {
namespace {

// An escape that sets the terminal's title, a bell and a line break, as JSON.
constexpr const char* kHostile = R"(A\u001b]0;x\u0007\nB)";
constexpr const char* kShown = R"(A\x1b]0;x\a\nB)";

class DisplayText : public InsightsTest {
 protected:
  void SetUp() override {
    const std::string h = kHostile;
    seed({{"agents", {R"({"id":"g1","name":")" + h + R"(","active":true})"}},
          {"chats", {R"({"id":"h1","agentId":"g1","agentName":")" + h +
                     R"(","humanTalk":true,"time":"2025-05-15T09:00:00Z"})"}},
          {"interactions", {R"({"id":"i1","agentId":"g1","agentName":")" + h +
                            R"(","startAt":"2025-05-14T10:00:00Z"})"}},
          {"chat_messages", {R"({"id":"m1","chatId":"c1","role":"user","userName":")" + h +
                             R"(","time":"2025-05-10T10:00:00Z","text":"refund )" + h + R"("})"}}});
    answer("GET", "/v2/agent/A/settings", 200, R"({"name":")" + h + R"("})");
    answer("GET", "/v2/agent/B/settings", 200, R"({"name":"b"})");
  }

  FixedClock clock_{testNow()};
};

TEST_F(DisplayText, ControlsInServiceTextAreShownEscaped) {
  const std::vector<std::vector<std::string>> commandLines = {
      {"handoff", "queue", "--plain"},
      {"agent", "health", "--data-source", "local", "--plain"},
      {"interactions", "digest", "--since", "7d", "--plain"},
      {"conversations", "search", "refund", "--plain"},
      {"agent", "diff", "A", "B", "--plain"},
  };
  for (const auto& args : commandLines) {
    const std::string line = testing::PrintToString(args);
    Outcome r = run(args);
    EXPECT_EQ(r.code, 0) << line << "\n" << r.err;
    EXPECT_NE(r.out.find(kShown), std::string::npos) << line << "\n" << r.out;
    EXPECT_FALSE(std::any_of(r.out.begin(), r.out.end(), [](char c) { return c == '\x1b' || c == '\a'; }))
        << line << "\n" << r.out;
  }
}

}  // namespace
}  // namespace vl::cli
