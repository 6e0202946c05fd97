// chats broadcast against a fake service: the preview, the sends, verify and
// dogfood modes, failures per recipient, and no message sent twice.
#include <gtest/gtest.h>

#include <httplib.h>

#include "insights_fixture.h"

namespace vl::commands::insights {
namespace {

class ChatsBroadcast : public InsightsTest {
 protected:
  // Every test starts with one workspace, w1, and a chat lookup whose answer depends on the phone
  // sent as the query.
  ChatsBroadcast() {
    answer("GET", "/v2/workspaces", 200, R"([{"id":"w1"}])");
    // Each phone's lookup answers by its query.
    server_.onHandler("GET", "/v2/workspace/w1/chats", [](const httplib::Request& req, httplib::Response& res) {
      // The phone arrives as typed, not normalised, so "+55 11 1111" is matched here with its
      // blanks.
      const std::string phone = req.get_param_value("query");
      // A failed lookup becomes that recipient's error while the run goes on.
      if (phone == "broken") {
        res.status = 404;
        res.set_content("no such list", "text/plain");
      } else if (phone == "+55 11 1111") {
        // Only c/1 matches, since 55111111 is that phone's digits; its id keeps the slash into the
        // send path.
        res.set_content(R"([{"id":"other","whatsappPhone":"99"},{"id":"c/1","whatsappPhone":"55111111"}])",
                        "application/json");
      } else if (phone == "2222") {
        // A wrapped list with _id and recipient fields also resolves, since "(2)222" normalises to
        // 2222.
        res.set_content(R"({"data":[{"_id":"c2","recipient":"(2)222"}]})", "application/json");
      } else if (phone == "3333") {
        res.set_content(R"([{"id":"c3","whatsappPhone":"553333"}])", "application/json");  // longer: no match
      } else {
        res.set_content(R"([{"whatsappPhone":")" + phone + R"("}])", "application/json");  // a chat without id
      }
    });
  }

  // Counts every POST the server saw, whatever its path.
  size_t posts() const {
    size_t n = 0;
    for (const auto& r : server_.requests()) n += r.method == "POST";
    return n;
  }
};

TEST_F(ChatsBroadcast, APreviewLooksEveryoneUpAndSendsNothing) {
  // Entries are trimmed and empty ones dropped, so 2/3 counts three recipients; the phone column
  // is padded to 20 characters.
  Outcome r = run({"chats", "broadcast", "--phones", "+55 11 1111, 3333,,2222", "--message", "Olá", "--plain"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "+55 11 1111         would send (chat c/1)\n"
            "3333                skipped: no chat found for phone\n"
            "2222                would send (chat c2)\n"
            "\ndry-run: 2/3 recipient(s) resolved to a chat; re-run with --apply to send\n");
  EXPECT_EQ(posts(), 0u);
}

TEST_F(ChatsBroadcast, ApplySendsToEachResolvedChatOnce) {
  answer("POST", "/v2/chat/c/1/send-message", 200, R"({"ok":true})");
  answer("POST", "/v2/chat/c2/send-message", 500, "down");
  // The repeated phone is a recipient of its own and is sent to twice, and the blank message goes
  // out as is. With --no-cache each of the five entries looks its chat up, five GETs in all.
  Outcome r = run({"chats", "broadcast", "--phones", "+55 11 1111,2222,broken,+55 11 1111,5", "--message", "  ",
                   "--apply", "--no-cache"});
  ASSERT_EQ(r.code, 0) << r.err;
  // A failed lookup or send is recorded on its recipient and the run still exits 0. resolved
  // counts the three entries with a chat, and sent counts the two that went through.
  EXPECT_EQ(r.out, R"({
  "message": "  ",
  "applied": true,
  "recipients": [
    {
      "phone": "+55 11 1111",
      "chatId": "c/1",
      "sent": true
    },
    {
      "phone": "2222",
      "chatId": "c2",
      "sent": false,
      "error": "POST /v2/chat/c2/send-message returned HTTP 500: down"
    },
    {
      "phone": "broken",
      "sent": false,
      "error": "GET /v2/workspace/w1/chats returned HTTP 404: no such list"
    },
    {
      "phone": "+55 11 1111",
      "chatId": "c/1",
      "sent": true
    },
    {
      "phone": "5",
      "sent": false,
      "skipped": "no chat found for phone"
    }
  ],
  "resolved": 3,
  "sent": 2
}
)");
  // A send that failed on the service's side may have been delivered: it is not repeated.
  EXPECT_EQ(server_.count("POST", "/v2/chat/c2/send-message"), 1u);
  EXPECT_EQ(server_.count("POST", "/v2/chat/c/1/send-message"), 2u);
  EXPECT_EQ(server_.count("GET", "/v2/workspace/w1/chats"), 5u);
  for (const auto& req : server_.requests()) {
    if (req.method == "POST") {
      EXPECT_EQ(req.body, R"({"message":"  "})");
    }
  }

  // In the text form the total counts every recipient, skipped ones included: 0 sent of 2.
  r = run({"chats", "broadcast", "--phones", "2222,5", "--message", "m", "--apply", "--plain", "--no-cache"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "2222                ERROR: POST /v2/chat/c2/send-message returned HTTP 500: down\n"
            "5                   skipped: no chat found for phone\n"
            "\nsent 0/2.\n");
}

TEST_F(ChatsBroadcast, ModesAndChecksThatSendNothing) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int code;
    std::string out;
    std::string errHas;
    size_t requests;
  };
  // A TOML file that cannot be parsed, used by the verify case.
  const std::string brokenConfig = env_.home.sub("broken.toml");
  test::writeTextFile(brokenConfig, "base_url = [unclosed\n");
  // A bare call prints help, and --dry-run answers before any check. Missing or blank input exits
  // 2. Verify mode succeeds with no request even with a broken configuration. Dogfood mode looks
  // the phone up (two requests: workspaces and chats) but sends nothing.
  const Case cases[] = {
      {{}, {}, 0, "Dry-run by default: resolves and lists recipients.", "", 0},
      {{"--dry-run"},
       {},
       0,
       "{\n  \"dryRun\": true,\n  \"message\": \"would resolve recipients and preview a broadcast (dry-run: no API "
       "calls)\"\n}\n",
       "",
       0},
      {{"--dry-run", "--plain", "--phones", ","},
       {},
       0,
       "would resolve recipients and preview a broadcast (dry-run: no API calls)\n",
       "",
       0},
      {{"--phones", "1"}, {}, 2, "", "Error: --phones and --message are required\n", 0},
      {{"--phones", " , ,", "--message", "m"}, {}, 2, "", "Error: --phones did not contain any numbers\n", 0},
      {{"--phones", "1,2", "--message", "m", "--apply"},
       {{"IRONLEAF_VERIFY", "1"}, {"VELMORA_CONFIG", brokenConfig}},
       0,
       "would broadcast to 2 recipient(s) (verify mode: no sends)\n",
       "",
       0},
      {{"--phones", "2222", "--message", "m", "--apply", "--select", "applied,note"},
       {{"IRONLEAF_DOGFOOD", "1"}},
       0,
       "{\n  \"applied\": false,\n  \"note\": \"dogfood mode (no sends): 1/1 recipient(s) resolved to a chat; re-run "
       "with --apply to send\"\n}\n",
       "",
       2},
  };
  for (const Case& c : cases) {
    // Clears the request log so each case's request count is its own.
    server_.clearLog();
    // Variables are set for this run only and removed after it, so they cannot reach the next
    // case.
    for (const auto& [k, v] : c.env) env_.vars[k] = v;
    cmdline::Args args{"chats", "broadcast"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = run(args);
    for (const auto& [k, v] : c.env) env_.vars.erase(k);
    EXPECT_EQ(r.code, c.code) << r.err;
    // A prefix check, so an empty expected out leaves stdout unchecked; likewise an empty errHas
    // matches any stderr.
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << r.out;
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    EXPECT_EQ(server_.requests().size(), c.requests) << testing::PrintToString(requestLines());
  }
  // Outside verify mode a broken configuration ends the run with 10.
  breakConfiguration();
  EXPECT_EQ(run({"chats", "broadcast", "--phones", "1", "--message", "m"}).code, 10);
}

}  // namespace
}  // namespace vl::commands::insights
