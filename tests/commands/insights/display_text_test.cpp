// Service text in the tables and lines the insight commands lay out themselves:
// its control characters are shown escaped, so that a name or a message can
// neither drive the terminal nor break a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixed_clock.h"
#include "insights_fixture.h"
#include "text/split.h"
#include "text/utf8.h"
#include "text/width.h"

namespace vl::commands::insights {
namespace {

// An escape that sets the terminal's title, a bell and a line break, as JSON.
constexpr const char* kHostile = R"(A\u001b]0;x\u0007\nB)";
constexpr const char* kShown = R"(A\x1b]0;x\a\nB)";

class DisplayText : public InsightsTest {
 protected:
  void SetUp() override {
    const std::string h = kHostile;
    seed({{"agents", {R"({"id":"g1","name":")" + h + R"(","active":true})"}},
          {"chats",
           {R"({"id":"h1","agentId":"g1","agentName":")" + h + R"(","humanTalk":true,"time":"2025-05-15T09:00:00Z"})"}},
          {"interactions",
           {R"({"id":"i1","agentId":"g1","agentName":")" + h + R"(","startAt":"2025-05-14T10:00:00Z"})"}},
          {"chat_messages",
           {R"({"id":"m1","chatId":"c1","role":"user","userName":")" + h +
            R"(","time":"2025-05-10T10:00:00Z","text":"refund )" + h + R"("})"}}});
    answer("GET", "/v2/agent/A/settings", 200, R"({"name":")" + h + R"("})");
    answer("GET", "/v2/agent/B/settings", 200, R"({"name":"b"})");
  }

  FixedClock clock_{env_, testNow()};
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
        << line << "\n"
        << r.out;
  }
}

// Names that take more bytes than columns, and one that takes as many: accented,
// with a combining accent, CJK, an emoji, and names long enough to be cut.
const std::vector<std::string> kWideNames = {
    "\u00c1gata Souza",
    "Jose\u0301 Lima",
    "\u7530\u4e2d\u592a\u90ce",
    "Zo\u00eb \U0001F600",
    "plain ascii",
    "\u6771\u4eac\u90fd\u6e0b\u8c37\u533a\u306e\u3068\u3066\u3082\u9577\u3044\u540d\u524d",
    "A\u0301A\u0301A\u0301A\u0301A\u0301A\u0301A\u0301A\u0301A\u0301A\u0301A\u0301A\u0301",
    "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600",
};

class WideText : public InsightsTest {
 protected:
  void SetUp() override {
    std::vector<std::string> agents, chats, interactions, messages;
    std::string settingsA = "{", settingsB = "{";
    for (size_t i = 0; i < kWideNames.size(); ++i) {
      const std::string& name = kWideNames[i];
      agents.push_back(fmt::format(R"({{"id":"g{}","name":"{}","active":true}})", i, name));
      chats.push_back(fmt::format(R"({{"id":"h{}","agentName":"{}","name":"{}","humanTalk":true,)"
                                  R"("time":"2025-05-15T09:00:00Z","unReadCount":2}})",
                                  i, name, name));
      interactions.push_back(fmt::format(R"({{"id":"i{}","agentId":"g{}","agentName":"{}",)"
                                         R"("startAt":"2025-05-14T10:00:00Z","resolvedAt":"2025-05-14T10:30:00Z"}})",
                                         i, i, name));
      messages.push_back(fmt::format(R"({{"id":"m{}","chatId":"c{}","role":"user","userName":"{}",)"
                                     R"("time":"2025-05-10T10:00:00Z","text":"refund {} {} {} {} {} {}"}})",
                                     i, i, name, name, name, name, name, name, name));
      settingsA += fmt::format(R"({}"n{}":"{}")", i ? "," : "", i, name);
      settingsB += fmt::format(R"({}"n{}":"x")", i ? "," : "", i);
    }
    seed({{"agents", agents}, {"chats", chats}, {"interactions", interactions}, {"chat_messages", messages}});
    answer("GET", "/v2/agent/A/settings", 200, settingsA + "}");
    answer("GET", "/v2/agent/B/settings", 200, settingsB + "}");
    std::string workspaceAgents = "[";
    for (size_t i = 0; i < kWideNames.size(); ++i) {
      workspaceAgents += fmt::format(R"({}{{"id":"g{}","name":"{}"}})", i ? "," : "", i, kWideNames[i]);
      answer("GET", fmt::format("/v2/agent/g{}/credits-spent", i), 200, "1.5");
    }
    answer("GET", "/v2/workspace/w9/agents", 200, workspaceAgents + "]");
  }

  FixedClock clock_{env_, testNow()};
};

// The first two code points of `name`, which every cut of it keeps.
std::string_view startOf(std::string_view name) {
  const size_t first = text::sequenceLength(name);
  return name.substr(0, first + text::sequenceLength(name.substr(first)));
}

// The lines of `text` that show one of the names, whole or cut; every other column
// of these rows holds the same values.
std::vector<std::string> rowsNamingAnAgent(const std::string& text) {
  std::vector<std::string> rows;
  for (std::string_view line : text::split(text, '\n')) {
    const bool names = std::any_of(kWideNames.begin(), kWideNames.end(), [&](const std::string& name) {
      return line.find(startOf(name)) != std::string_view::npos;
    });
    if (names) rows.emplace_back(line);
  }
  return rows;
}

TEST_F(WideText, HandLaidTablesPadByColumnsAndCutWhereACharacterEnds) {
  const std::vector<std::vector<std::string>> commandLines = {
      {"handoff", "queue", "--plain"},
      {"agent", "health", "--data-source", "local", "--plain"},
      {"interactions", "digest", "--since", "7d", "--plain"},
      {"credits", "trend", "--since", "", "--workspace", "w9", "--plain"},
      {"agent", "diff", "A", "B", "--plain"},
  };
  for (const auto& args : commandLines) {
    const std::string line = testing::PrintToString(args);
    Outcome r = run(args);
    ASSERT_EQ(r.code, 0) << line << "\n" << r.err;
    EXPECT_TRUE(text::isValidUTF8(r.out)) << line << "\n" << r.out;
    const std::vector<std::string> rows = rowsNamingAnAgent(r.out);
    ASSERT_EQ(rows.size(), kWideNames.size()) << line << "\n" << r.out;
    for (const std::string& row : rows) {
      EXPECT_EQ(text::displayWidth(row), text::displayWidth(rows.front())) << line << "\n" << r.out;
    }
    // The whole names that fit are shown whole.
    EXPECT_NE(r.out.find(kWideNames[1]), std::string::npos) << line << "\n" << r.out;
  }
}

TEST_F(WideText, SearchLinesCutWhereACharacterEnds) {
  Outcome r = run({"conversations", "search", "refund", "--plain"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(text::isValidUTF8(r.out)) << r.out;
  // The combining accents of the long name stay with their letters when the text is cut.
  EXPECT_EQ(r.out.find("A..."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("A\u0301..."), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vl::commands::insights
