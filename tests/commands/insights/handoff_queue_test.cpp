// handoff queue over a small mirror: which chats wait for a human, how long and
// with how many unread messages, the sort orders and the limit, and both forms.
#include <gtest/gtest.h>

#include "fixed_clock.h"
#include "insights_fixture.h"

namespace vl::commands::insights {
namespace {

// Seeds the mirror's chats table and pins the clock at 15 May 2025, noon UTC, so waits are
// measured from a fixed now.
class HandoffQueue : public InsightsTest {
 protected:
  // Newest first, as the mirror lists them.
  void seedChats() {
    // The seven rows test the readers. A humanTalk of string true is not open, and a finished of
    // yes is not finished. A numeric id leaves chatId empty, with recipient as the phone. An
    // unreadable time falls back to createdAt. An unreadCount of 3.9 is shown as 3, while the
    // string 7 is not shown.
    seed(
        {{"chats",
          {R"({"id":"h1","agentId":"g1","agentName":"Support","name":"Ana","humanTalk":true,
                "time":"2025-05-15T09:00:00.250Z","unReadCount":3.9})",
           R"({"id":"h2-with-a-rather-long-chat-id","agentName":"An agent named at length","humanTalk":true,
                "finished":true,"userName":"","messageUserName":"Someone with a long name","time":1747296000000,
                "unReadCount":5})",
           R"({"id":"h3","humanTalk":"true","time":"2025-05-01T00:00:00Z"})",
           R"({"_id":"h4","uuid":"u4","humanTalk":true,"whatsappPhone":"+55 11 99999","createdAt":"2025-05-15T06:00:00-03:00",
                "time":"soon","unReadCount":"7","finished":"yes"})",
           R"({"id":"h5","humanTalk":false,"time":"2025-01-01T00:00:00Z"})",
           R"({"id":7,"humanTalk":true,"time":0,"recipient":"5511"})",
           R"({"id":"h7","humanTalk":true,"finished":true})"}}});
  }

  FixedClock clock_{env_, testNow()};
};

// Only open handoffs are listed, longest wait first, and the zero time from a time of 0 leads.
// h4's 06:00 at -03:00 is 09:00 UTC, the same as h1's apart from a quarter second, and its
// waitingSince keeps its own offset.
TEST_F(HandoffQueue, ListsOpenHandoffsLongestWaitingFirst) {
  seedChats();
  Outcome r = run({"handoff", "queue"});
  ASSERT_EQ(r.code, 0) << r.err;
  // h1 and h4 have waited as long and keep the mirror's order; a time of 0 is a
  // time (the zero one), whatever the wait it gives.
  EXPECT_EQ(r.out, R"({
  "queue": [
    {
      "chatId": "",
      "phone": "5511",
      "waitingSince": "0001-01-01T00:00:00Z",
      "waitingHours": 17745252,
      "finished": false
    },
    {
      "chatId": "h1",
      "agentId": "g1",
      "agentName": "Support",
      "contact": "Ana",
      "waitingSince": "2025-05-15T09:00:00Z",
      "waitingHours": 3,
      "unreadCount": 3,
      "finished": false
    },
    {
      "chatId": "h4",
      "phone": "+55 11 99999",
      "waitingSince": "2025-05-15T06:00:00-03:00",
      "waitingHours": 3,
      "finished": false
    }
  ],
  "openCount": 3,
  "scannedChats": 7
}
)");
}

// With --status any, the two finished chats join, giving 5. Sorting by unread puts h2's 5 above
// h1's 3, and the limit of 2 keeps two rows, yet the footer still counts all 5. Long values are
// cut to their column with three dots.
TEST_F(HandoffQueue, AllStatusesSortedByUnreadAndCutToTheLimit) {
  seedChats();
  Outcome r = run({"handoff", "queue", "--status", "any", "--sort", "unread", "--limit", "2", "--plain"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "CHAT                        AGENT               CONTACT                WAIT(h)  UNREAD\n"
            "h2-with-a-rather-long-c...  An agent named ...  Someone with a lo...       4.0       5\n"
            "h1                          Support             Ana                        3.0       3\n"
            "\n5 conversation(s) waiting for a human (scanned 7 chats).\n");

  // A limit of -1 leaves all three open chats. Chats without an unread count follow h1 in mirror
  // order, and --select keeps only the named fields, written with keys sorted.
  r = run({"handoff", "queue", "--sort", "unread", "--limit", "-1", "--select", "queue.chatId,openCount"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, R"({
  "openCount": 3,
  "queue": [
    {
      "chatId": "h1"
    },
    {
      "chatId": "h4"
    },
    {
      "chatId": ""
    }
  ]
}
)");
}

// The store is opened in its own block, so it is closed before the command reads the mirror. The
// two rows added there hold no object, and the scan count stays 2.
TEST_F(HandoffQueue, AMirrorWithoutHandoffsSaysHowManyChatsItScanned) {
  seed({{"chats", {R"({"id":"a","humanTalk":false})", R"({"id":"b"})"}}});
  {
    Result<std::unique_ptr<store::Store>> s =
        store::Store::OpenWithContext(vl::Context(), mirrorPath(), cliutil::WarningWriter());
    ASSERT_TRUE(s) << s.error().message();
    ASSERT_FALSE((*s)->Upsert("chats", "broken", "[1,2]"));
    ASSERT_FALSE((*s)->Upsert("chats", "text", "not json"));
  }
  const std::string note =
      "no chats in human-handoff state among 2 synced chats; sync more with 'velmora-il-cli sync --resources chats'";
  Outcome r = run({"handoff", "queue", "--plain"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, note + "\n");
  r = run({"handoff", "queue", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n  \"queue\": [],\n  \"openCount\": 0,\n  \"scannedChats\": 2,\n  \"note\": \"" + note + "\"\n}\n");
}

}  // namespace
}  // namespace vl::commands::insights
