// chats find against a fake service: phone normalisation, the suffix match over
// the search pages, the choice of chat, and both output forms.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include "commands/insights/chats.h"
#include "insights_fixture.h"
#include "run_cases.h"

namespace vl::commands::insights {
namespace {

// Surrounding whitespace, no-break space included, is trimmed. Inside, only blanks, plus signs,
// hyphens and parentheses go, so tabs, dots and letters stay.
TEST(NormalizePhone, DropsOnlyTheUsualPunctuation) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {" +55 (11) 99999-9999 ", "5511999999999"},
      {"\t5511\u00A0", "5511"},
      {"55\t11", "55\t11"},
      {"55.11 ext 2", "55.11ext2"},
      {"+-()", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizePhone(c.in), c.want) << c.in;
}

// A page of n search results whose phones match nothing.
std::string otherContacts(int n) {
  std::string page = "[";
  // Ids o0, o1 and so on, with phones "0000" followed by the index; the doubled braces are literal
  // braces for fmt.
  for (int i = 0; i < n; ++i) page += fmt::format(R"({}{{"id":"o{}","phone":"0000{}"}})", i ? "," : "", i, i);
  return page + "]";
}

class ChatsFind : public InsightsTest {
 protected:
  ChatsFind() { answer("GET", "/v2/workspaces", 200, R"([{"id":"w1"}])"); }
};

// The first search page is full at 100 results, so a second page is fetched. There "(11)
// 99999-9999" matches, because its last nine digits, 999999999, equal those of 5511999999999.
TEST_F(ChatsFind, MatchesOnTheLastNineDigitsAcrossPages) {
  testsupport::FakeResponse full, found;
  full.body = otherContacts(100);
  found.body = R"({"data":[{"id":"o","recipient":"1"},{"_id":"k7","phone":" ","recipient":"(11) 99999-9999",
                   "name":"  ","userName":"Ana"}]})";
  server_.on("GET", "/v2/workspace/w1/search", {full, found});
  answer("GET", "/v2/workspace/w1/chats", 200,
         R"([{"id":"x1","whatsappPhone":"1"},{"id":"x2","contact":{"id":"k7"},"agent":{"id":"g1","name":"Sales"}}])");
  // Contact k7 has a blank phone and a blank name, so the recipient and userName are used instead.
  // The chat is x2, chosen by contact id k7, with its agent's id and name.
  Outcome r = run({"chats", "find", "--phone", "+55 (11) 99999-9999"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, R"({
  "found": true,
  "phone": "+55 (11) 99999-9999",
  "contactId": "k7",
  "contactName": "Ana",
  "chatId": "x2",
  "agentId": "g1",
  "agentName": "Sales"
}
)");
  // Search queries the normalised digits with pageSize 100. The chat lookup sends the phone as
  // typed, URL-encoded, with pageSize 10.
  const std::vector<std::string> expected = {"GET /v2/workspaces",
                                             "GET /v2/workspace/w1/search?page=1&pageSize=100&query=5511999999999",
                                             "GET /v2/workspace/w1/search?page=2&pageSize=100&query=5511999999999",
                                             "GET /v2/workspace/w1/chats?pageSize=10&query=%2B55+%2811%29+99999-9999"};
  EXPECT_EQ(requestLines(), expected);
}

TEST_F(ChatsFind, ResolvesWhatItCanAndSaysWhatIsMissing) {
  struct Case {
    std::string_view name;
    std::string phone;
    std::string search;
    int chatsStatus;
    std::string chats;
    std::string out;  // --plain
  };
  // In order: a stored number under nine digits must equal the whole target. A short target
  // matches a stored number ending in it, and with no chat of the same phone the first chat is
  // shown. A chat whose recipient normalises to the target wins. A failed or empty chat lookup
  // still exits 0 with the contact alone.
  const Case cases[] = {
      {"a stored number shorter than nine digits must be the whole target", "5511912345",
       R"([{"id":"c","phone":"12345"}])", 200, "[]", "no contact found with phone 5511912345\n"},
      {"a short target matches any number ending in it; without a chat of its own the first is shown", "12345",
       R"([{"id":"c","phone":"+1 999 12345"}])", 200,
       R"([{"id":"x1","whatsappPhone":"7"},{"id":"x2","recipient":"99912345"}])",
       "contact: ? (c)\nchat:    x1   agent: \n"},
      {"the chat with the same phone wins", "12345", R"([{"id":"c","phone":"12345","name":"Bo"}])", 200,
       R"({"chats":[{"id":"x1","contact":{"id":"other"}},{"_id":"x2","recipient":"1-2345","agentId":" ","agentName":"N",
           "agent":{"id":"g2"}}]})",
       "contact: Bo (c)\nchat:    x2   agent: N\n"},
      {"a failed chat lookup", "12345", R"([{"id":"c","phone":"12345"}])", 404, "{}",
       "contact: ? (c)\ncontact found but no active chat\n"},
      {"no chats", "12345", R"([{"id":"c","phone":"12345"}])", 200, R"({"data":[]})",
       "contact: ? (c)\ncontact found but no active chat\n"},
  };
  for (const Case& c : cases) {
    server_.clearLog();
    answer("GET", "/v2/workspace/w1/search", 200, c.search);
    answer("GET", "/v2/workspace/w1/chats", c.chatsStatus, c.chats);
    Outcome r = run({"chats", "find", "--phone", c.phone, "--plain", "--no-cache"});
    ASSERT_EQ(r.code, 0) << c.name << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

// 37 results is less than a page, so no second page is asked for; with no contact found, there is
// no chat lookup either.
TEST_F(ChatsFind, AShortPageEndsTheSearchEmptyHanded) {
  answer("GET", "/v2/workspace/w1/search", 200, otherContacts(37));
  Outcome r = run({"chats", "find", "--phone", "(11) 5555"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\n  \"found\": false,\n  \"phone\": \"(11) 5555\",\n"
            "  \"message\": \"no contact found with phone (11) 5555\"\n}\n");
  EXPECT_EQ(server_.count("GET", "/v2/workspace/w1/search"), 1u);
  EXPECT_EQ(server_.count("GET", "/v2/workspace/w1/chats"), 0u);
}

TEST_F(ChatsFind, ChecksComeFirstAndFailedSearchesTakeTheirExitCode) {
  answer("GET", "/v2/workspace/w1/search", 401, "denied");
  // Argument checks run before any request. A blank --phone counts as missing, and --plain with no
  // phone prints usage. The 401 from search exits 4.
  expectRuns([this](const cmdline::Args& args) { return run(args); }, {"chats", "find"},
             {{{}, 0, "Resolve a phone number to its contact, chat, and owning agent", ""},
              {{"--dry-run", "--json"}, 0, "would resolve a phone number to its chat and agent\n", ""},
              {{"--phone", " "}, 2, "", "Error: --phone is required\n"},
              {{"--plain"}, 2, "", "Usage:"},
              {{"--phone", "1"}, 4, "", "GET /v2/workspace/w1/search returned HTTP 401"}});
}

}  // namespace
}  // namespace vl::commands::insights
