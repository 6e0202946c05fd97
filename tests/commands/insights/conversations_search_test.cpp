// conversations search over a small mirror: case-insensitive matching in any
// script, the window, the limit in the mirror's order, and both output forms.
#include <gtest/gtest.h>

#include "fixed_clock.h"
#include "insights_fixture.h"
#include "run_cases.h"

namespace vl::commands::insights {
namespace {

class ConversationsSearch : public InsightsTest {
 protected:
  // Newest first, as the mirror lists them.
  void seedMessages() {
    // Covers the variants the search must read: chatID, messageUserName, a time in epoch
    // milliseconds, no text, empty text, an unreadable time, a time with an offset, and U+212A
    // before "unde".
    seed({{"chat_messages",
           {R"({"id":"m1","chatId":"chat-0001-abcdef","role":"user","userName":"Ana","time":"2025-05-10T10:00:00Z",
                "text":"Quero um REEMBOLSO agora"})",
            R"({"id":"m2","chatID":"c2","role":"assistant","messageUserName":"Bot","time":1746000000000,
                "text":"Seu reembolso foi aprovado"})",
            R"({"id":"m3","chatId":"c3","role":"user"})", R"({"id":"m4","chatId":"c3","text":""})",
            R"({"id":"m5","chatId":"c4","role":"user","time":"none","text":"ÇA VA? Reembolso em dobro"})",
            R"({"id":"m6","chatId":"c5","role":"user","time":"2025-05-12T09:00:00-03:00",
                "text":"Pedi  reembolso duas vezes"})",
            R"({"id":"m7","chatId":"c6","text":"Der \u212Aunde wartet"})"}}});
  }

  // Pins the current time so that --since windows give the same result on every run.
  FixedClock clock_{env_, testNow()};
};

TEST_F(ConversationsSearch, FindsTheQueryInAnyLetterCase) {
  seedMessages();
  // Only the first positional argument is the query.
  Outcome r = run({"conversations", "search", "reemBOLSO", "ignored"});
  ASSERT_EQ(r.code, 0) << r.err;
  // 1746000000000 ms is shown as 2025-04-30T08:00:00Z, while an offset time is kept as written.
  // Sender and time are omitted when absent or unreadable. Messages without text are scanned, 7 in
  // all, but never match.
  EXPECT_EQ(r.out, R"({
  "query": "reemBOLSO",
  "matches": [
    {
      "chatId": "chat-0001-abcdef",
      "role": "user",
      "sender": "Ana",
      "time": "2025-05-10T10:00:00Z",
      "text": "Quero um REEMBOLSO agora"
    },
    {
      "chatId": "c2",
      "role": "assistant",
      "sender": "Bot",
      "time": "2025-04-30T08:00:00Z",
      "text": "Seu reembolso foi aprovado"
    },
    {
      "chatId": "c4",
      "role": "user",
      "text": "ÇA VA? Reembolso em dobro"
    },
    {
      "chatId": "c5",
      "role": "user",
      "time": "2025-05-12T09:00:00-03:00",
      "text": "Pedi  reembolso duas vezes"
    }
  ],
  "matchCount": 4,
  "scannedMessages": 7
}
)");
}

TEST_F(ConversationsSearch, SelectsByTheQueryTheWindowAndTheLimit) {
  seedMessages();
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // "KUNDE" matches through U+212A's simple lower-case mapping to k. "--limit -3" keeps all four
  // matches, as if no limit were given.
  const Case cases[] = {
      // Letters beyond ASCII follow their simple lower-case mappings.
      {{"ça va"}, R"(["c4"])"},
      {{"KUNDE"}, R"(["c6"])"},
      // The query is not trimmed: two blanks before the word must be there.
      {{"  REEMBOLSO"}, R"(["c5"])"},
      // An old message goes, one without a readable time stays.
      {{"reembolso", "--since", "7d"}, R"(["chat-0001-abcdef","c4","c5"])"},
      // The limit keeps the newest matches.
      {{"reembolso", "--limit", "2"}, R"(["chat-0001-abcdef","c2"])"},
      {{"reembolso", "--limit", "-3"}, R"(["chat-0001-abcdef","c2","c4","c5"])"},
  };
  for (const Case& c : cases) {
    cmdline::Args args{"conversations", "search", "--select", "matches.chatId,matchCount,scannedMessages"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    Result<json::Value> view = json::parse(r.out);
    ASSERT_TRUE(view) << r.out;
    json::Array ids;
    for (const json::Value& m : view->find("matches")->items()) ids.push_back(*m.find("chatId"));
    EXPECT_EQ(json::write(json::Value::array(ids)), c.out) << testing::PrintToString(c.args);
    // matchCount follows the matches left after the window and the limit, while scannedMessages
    // stays 7.
    EXPECT_EQ(view->find("matchCount")->asInt64(), static_cast<int64_t>(ids.size()));
    EXPECT_EQ(view->find("scannedMessages")->asInt64(), 7);
  }
}

TEST_F(ConversationsSearch, TextFormCutsItsColumns) {
  seedMessages();
  Outcome r = run({"conversations", "search", "reembolso", "--since", "7d", "--plain"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The time is cut to 16 characters and a long chat id to its first nine, each followed by "...".
  // With no sender the role is shown, and a missing time leaves the brackets empty.
  EXPECT_EQ(r.out,
            "[2025-05-10T10:00...] Ana (chat-0001...): Quero um REEMBOLSO agora\n"
            "[] user (c4): ÇA VA? Reembolso em dobro\n"
            "[2025-05-12T09:00...] user (c5): Pedi  reembolso duas vezes\n"
            "\n3 match(es) (scanned 7 messages).\n");

  // With no match, the text form prints only this hint; the query appears JSON-quoted, so its own
  // quotes are escaped.
  const std::string note =
      "no messages matched \"\\\"refund\\\"\" among 7 synced messages; sync with 'velmora-il-cli sync --resources "
      "chats,chat_messages' or widen --since";
  r = run({"conversations", "search", "\"refund\"", "--plain"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, note + "\n");
}

TEST_F(ConversationsSearch, ChecksItsInputBeforeTheMirror) {
  // Checks come before the mirror is read: a blank query prints usage and a bad --since exits 2.
  // With no local mirror the run still exits 0, printing an empty JSON list and a warning.
  expectRuns([this](const cmdline::Args& args) { return run(args); }, {"conversations", "search"},
             {{{}, 0, "Full-text search across synced chat messages, offline", ""},
              {{"--dry-run"}, 0, "would full-text search synced chat messages\n", ""},
              {{"--json"}, 2, "", "Error: a search query is required\n"},
              {{"  "}, 2, "", "Usage:"},
              {{"x", "--since", "soon"}, 2, "", "Error: invalid --since \"soon\": "},
              {{"x", "--json"}, 0, "[]\n", "no local mirror at "}});
}

}  // namespace
}  // namespace vl::commands::insights
