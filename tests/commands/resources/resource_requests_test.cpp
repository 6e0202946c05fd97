// What every resource command sends: method, path, query and body, one case or more
// per leaf and per promoted command, and a check that no leaf is left out.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "cli/errors.h"
#include "cli/root.h"
#include "commands/commands.h"
#include "commands/resources/resources.h"
#include "support/fake_env.h"
#include "support/fake_server.h"

namespace vl::commands::resources {
namespace {

// Each case is compared as whole strings, so the order of query parameters and body keys is part
// of what it pins. Expected targets list parameters alphabetically (agentId, page, pageSize,
// query), and bodies list keys alphabetically with numbers kept as typed, such as 1.50 and
// 12345678901234567890.
struct RequestCase {
  cmdline::Args args;
  std::string method;
  std::string target;  // path and query as sent
  std::string body;    // as sent (empty for none)
};

// Lets gtest show a failing parameter as its command line instead of raw bytes.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.args); }

// Beyond one case per leaf, the table pins several input rules. Extra positionals are dropped
// (ignored, extra), and an empty flag value is left out of body and query. --birthday 0 is left
// out while -1 is sent, and list flags are split at commas, trimmed and rid of blanks. A slash in
// a path value is sent as %2F. Workspace channels fills page=1 and pageSize=25 unless told
// otherwise, and --page-size 0 drops pageSize. After "chat --", messages is the chat id.
const RequestCase kCases[] = {
    // assistant
    {{"assistant", "create-channel", "create", "A", "--name", "N"},
     "POST",
     "/v2/assistant/A/create-channel/Z_API",
     R"({"name":"N"})"},
    {{"assistant", "create-channel", "create", "A", "--type", "WIDGET", "--name", "N", "--assistant-id-2", "B"},
     "POST",
     "/v2/assistant/A/create-channel/WIDGET",
     R"({"assistantId":"B","name":"N"})"},
    // channel
    {{"channel", "delete", "A"}, "DELETE", "/v2/channel/A", ""},
    {{"channel", "delete", "A", "ignored"}, "DELETE", "/v2/channel/A", ""},
    {{"channel", "update", "A", "--name", "N", "--agent-id", ""}, "PUT", "/v2/channel/A", R"({"name":"N"})"},
    // An empty value is a given one: it satisfies the required check and is not sent.
    {{"channel", "update", "A", "--name", ""}, "PUT", "/v2/channel/A", "{}"},
    {{"channel", "config", "get", "a/b"}, "GET", "/v2/channel/a%2Fb/config", ""},
    {{"channel", "config", "update", "A"}, "PUT", "/v2/channel/A/config", "{}"},
    {{"channel", "config", "update", "A", "--id-2", "I", "--tenant", "T", "--audio-action", "x"},
     "PUT",
     "/v2/channel/A/config",
     R"({"audioAction":"x","id":"I","tenant":"T"})"},
    {{"channel", "qr-code", "get", "A"}, "GET", "/v2/channel/A/qr-code", ""},
    {{"channel", "start-conversation", "create", "A", "--body-json", R"({"to":"5511","n":1.50})"},
     "POST",
     "/v2/channel/A/start-conversation",
     R"({"n":1.50,"to":"5511"})"},
    {{"channel", "widget-links", "get", "A"}, "GET", "/v2/channel/A/widget-links", ""},
    {{"channel", "widget-settings", "update", "A", "--is-public=false", "--origins", " a.com, b.com ,,",
      "--suggest-messages", "oi"},
     "PUT",
     "/v2/channel/A/widget-settings",
     R"({"isPublic":false,"origins":["a.com","b.com"],"suggestMessages":["oi"]})"},
    {{"channel", "widget-settings", "update", "A", "--header-color", "#fff"},
     "PUT",
     "/v2/channel/A/widget-settings",
     R"({"headerColor":"#fff"})"},
    // chat, promoted and mounted
    {{"chat", "C"}, "DELETE", "/v2/chat/C", ""},
    {{"chat", "C", "messages"}, "DELETE", "/v2/chat/C", ""},
    {{"chat", "--", "messages"}, "DELETE", "/v2/chat/messages", ""},
    {{"chat", "message", "delete", "C", "M"}, "DELETE", "/v2/chat/C/message/M", ""},
    {{"chat", "message", "update", "C", "M", "--message", "oi"}, "PUT", "/v2/chat/C/message/M", R"({"message":"oi"})"},
    {{"chat", "messages", "delete", "C"}, "DELETE", "/v2/chat/C/messages", ""},
    {{"chat", "messages", "get", "C"}, "GET", "/v2/chat/C/messages", ""},
    {{"chat", "messages", "get", "C", "--page", "2", "--page-size", "5"},
     "GET",
     "/v2/chat/C/messages?page=2&pageSize=5",
     ""},
    {{"chat", "send-message", "create", "C", "--body-json", R"({"message":"oi"})"},
     "POST",
     "/v2/chat/C/send-message",
     R"({"message":"oi"})"},
    {{"chat", "start-human", "update", "C"}, "PUT", "/v2/chat/C/start-human", "{}"},
    {{"chat", "stop-human", "update", "C"}, "PUT", "/v2/chat/C/stop-human", "{}"},
    // contact
    {{"contact", "delete", "delete", "K"}, "DELETE", "/v2/contact/K/delete", ""},
    {{"contact", "update", "update", "K", "--birthday", "0"}, "PUT", "/v2/contact/K/update", "{}"},
    {{"contact", "update", "update",   "K", "--birthday", "-1", "--custom-field-values", "null",
      "--email", "e",      "--gender", "g", "--id",       "i",  "--job-title",           "j",
      "--name",  "n",      "--phone",  "p", "--picture",  "u",  "--recipient",           "r"},
     "PUT",
     "/v2/contact/K/update",
     R"({"birthday":-1,"customFieldValues":null,"email":"e","gender":"g","id":"i","jobTitle":"j","name":"n",)"
     R"("phone":"p","picture":"u","recipient":"r"})"},
    {{"contact", "update", "update", "K", "--custom-field-values", R"([{"id":"f","value":12345678901234567890}])"},
     "PUT",
     "/v2/contact/K/update",
     R"({"customFieldValues":[{"id":"f","value":12345678901234567890}]})"},
    // custom-field
    {{"custom-field", "create", "W"}, "POST", "/v2/custom-field/workspace/W", "{}"},
    {{"custom-field", "create", "W", "--archived=false", "--json-name", "j"},
     "POST",
     "/v2/custom-field/workspace/W",
     R"({"archived":false,"jsonName":"j"})"},
    {{"custom-field", "get", "W", "--query", ""}, "GET", "/v2/custom-field/workspace/W", ""},
    {{"custom-field", "get", "W", "--query", "a b", "--page", "0"},
     "GET",
     "/v2/custom-field/workspace/W?page=0&query=a+b",
     ""},
    {{"custom-field", "update", "F", "--body-json", ""}, "PUT", "/v2/custom-field/F", "{}"},
    {{"custom-field", "update-customfield", "F"}, "PUT", "/v2/custom-field/toggle-archive/F", "{}"},
    {{"custom-field", "update-customfield", "F", "--archived"},
     "PUT",
     "/v2/custom-field/toggle-archive/F?archived=true",
     "{}"},
    {{"custom-field", "update-customfield", "F", "--archived=false"},
     "PUT",
     "/v2/custom-field/toggle-archive/F?archived=false",
     "{}"},
    // interaction, promoted and mounted
    {{"interaction", "I"}, "DELETE", "/v2/interaction/I", ""},
    {{"interaction", "messages", "get", "I"}, "GET", "/v2/interaction/I/messages", ""},
    // intention and training
    {{"intention", "delete", "X"}, "DELETE", "/v2/intention/X", ""},
    {{"intention", "update", "X", "--body-json", R"({"b":1,"a":[true]})"},
     "PUT",
     "/v2/intention/X",
     R"({"a":[true],"b":1})"},
    {{"training", "delete", "X"}, "DELETE", "/v2/training/X", ""},
    {{"training", "update", "X", "--body-json", R"({"text":"t"})"}, "PUT", "/v2/training/X", R"({"text":"t"})"},
    // mcp
    {{"mcp", "create", "ignored", "--code", "c", "--state", "s"},
     "POST",
     "/v2/mcp/connect",
     R"({"code":"c","state":"s"})"},
    {{"mcp", "delete", "M"}, "DELETE", "/v2/mcp/M", ""},
    {{"mcp", "sync-tools", "get", "M"}, "GET", "/v2/mcp/M/sync-tools", ""},
    {{"mcp", "tool", "get", "M", "T"}, "GET", "/v2/mcp/M/tool/T/active", ""},
    {{"mcp", "tool", "get-mcp", "M", "T"}, "GET", "/v2/mcp/M/tool/T/inactive", ""},
    {{"mcp", "tools", "get", "M"}, "GET", "/v2/mcp/M/tools", ""},
    // workspace
    {{"workspace", "agents", "create", "W"}, "POST", "/v2/workspace/W/agents", "{}"},
    {{"workspace", "agents", "create", "W", "--name", "N", "--communication-type", "c"},
     "POST",
     "/v2/workspace/W/agents",
     R"({"communicationType":"c","name":"N"})"},
    {{"workspace", "agents", "get", "W", "--query", "q"}, "GET", "/v2/workspace/W/agents?query=q", ""},
    {{"workspace", "channels", "get", "W"}, "GET", "/v2/workspace/W/channels?page=1&pageSize=25", ""},
    {{"workspace", "channels", "get", "W", "--page-size", "0"}, "GET", "/v2/workspace/W/channels?page=1", ""},
    {{"workspace", "channels", "get", "W", "--page", "0", "--agent-id", "G"},
     "GET",
     "/v2/workspace/W/channels?agentId=G&page=0&pageSize=25",
     ""},
    {{"workspace", "chats", "get", "W"}, "GET", "/v2/workspace/W/chats", ""},
    {{"workspace", "chats", "get", "W", "--agent-id", "G", "--page-size", "50"},
     "GET",
     "/v2/workspace/W/chats?agentId=G&pageSize=50",
     ""},
    {{"workspace", "contact", "get", "W", "K"}, "GET", "/v2/workspace/W/contact/K", ""},
    {{"workspace", "create-channel", "create", "W", "--name", "N", "--type", "T"},
     "POST",
     "/v2/workspace/W/create-channel",
     R"({"name":"N","type":"T"})"},
    {{"workspace", "credits", "get", "W"}, "GET", "/v2/workspace/W/credits", ""},
    {{"workspace", "export", "create", "W", "--body-json", R"({"from":1})"},
     "POST",
     "/v2/workspace/W/export",
     R"({"from":1})"},
    {{"workspace", "interactions", "get", "W", "--agent-id", "G"}, "GET", "/v2/workspace/W/interactions?agentId=G", ""},
    {{"workspace", "search", "get", "W", "--page", "3"}, "GET", "/v2/workspace/W/search?page=3", ""},
    {{"workspaces", "extra"}, "GET", "/v2/workspaces", ""},
};

// Cuts the query off a target. A target without ? comes back whole, because find gives npos and
// substr then takes everything.
std::string pathOf(const std::string& target) { return target.substr(0, target.find('?')); }

// Points every client at server_ with a fixed token; server_ keeps each request it receives for
// the checks below.
class ResourceRequests : public ::testing::TestWithParam<RequestCase> {
 protected:
  ResourceRequests() {
    flags_.env = env_.env();
    env_.vars["VELMORA_API_TOKEN"] = "test-token-4821";
    env_.vars["VELMORA_BASE_URL"] = server_.url();
  }

  // A fresh tree on each call keeps state from an earlier build out of the command under test.
  Error run(const cmdline::Args& args) {
    root_ = newRootCmd(flags_, commands::commandRows());
    root_->setOut(&out_);
    root_->setErr(&err_);
    return cli::executeCommandLine(*root_, args);
  }

  test::FakeEnv env_;
  testsupport::FakeServer server_;
  cli::rootFlags flags_;
  std::unique_ptr<cmdline::Command> root_;
  std::ostringstream out_, err_;
};

// The server answers [] on the case's method and path, and the command must succeed and send
// exactly what the case lists.
TEST_P(ResourceRequests, SendExactlyThis) {
  const RequestCase& c = GetParam();
  testsupport::FakeResponse answer;
  answer.body = "[]";
  // Paths as the server decodes them: the one escaped slash comes back as a slash.
  std::string path = pathOf(c.target);
  // Replaces every escaped slash, so the target /v2/channel/a%2Fb/config is registered as
  // /v2/channel/a/b/config, the path the server will match.
  for (size_t at; (at = path.find("%2F")) != std::string::npos;) path.replace(at, 3, "/");
  server_.on(c.method, path, answer);
  Error err = run(c.args);
  EXPECT_FALSE(err) << err.message() << "\n" << err_.str();
  const auto requests = server_.requests();
  // Exactly one request: a command that makes an extra call fails here even when its first request
  // is right.
  ASSERT_EQ(requests.size(), 1u) << err_.str();
  EXPECT_EQ(requests[0].method, c.method);
  // Unlike the registered path, the target is compared as sent, still escaped and with its query
  // string.
  EXPECT_EQ(requests[0].target, c.target);
  EXPECT_EQ(requests[0].body, c.body);
}

// One test per kCases entry; failures show the case through PrintTo.
INSTANTIATE_TEST_SUITE_P(EveryLeaf, ResourceRequests, ::testing::ValuesIn(kCases));

// The path template with each placeholder standing for one whole segment.
bool fitsTemplate(std::string_view path, std::string_view templ) {
  // Walks both strings one slash-separated segment at a time. For /v2/channel/A/config against
  // /v2/channel/{id}/config, the leading empty segments match, channel equals channel, A fills
  // {id} and config ends both, giving true. /v2/chat/C against /v2/chat/{id}/messages fails
  // because the path runs out of slashes first.
  while (!path.empty() || !templ.empty()) {
    const size_t p = path.find('/'), t = templ.find('/');
    const std::string_view seg = path.substr(0, p), want = templ.substr(0, t);
    // A placeholder takes any non-empty segment, so a%2Fb counts as one segment; any other segment
    // must equal the template's exactly.
    if (want.starts_with('{') ? seg.empty() : seg != want) return false;
    // Both must reach their last segment together, so a path one segment longer or shorter never
    // fits.
    if ((p == std::string_view::npos) != (t == std::string_view::npos)) return false;
    // Both last segments matched.
    if (p == std::string_view::npos) return true;
    path.remove_prefix(p + 1);
    templ.remove_prefix(t + 1);
  }
  // Also reached when both strings start empty, or when both end in a slash after matching
  // segments.
  return true;
}

// Each generated leaf has at least one case above, found by its method and path.
TEST(ResourceRequestTable, CoversEveryLeaf) {
  // Collects every uncovered leaf as "METHOD path" so that one failure lists them all.
  std::vector<std::string> missing;
  // A generic lambda handed itself as self so it can recurse into subgroups depth-first, since a
  // lambda cannot name itself.
  auto check = [&](auto& self, const cli::GroupRow& row) -> void {
    for (const cli::LeafRow* leaf : row.leaves) {
      bool found = false;
      for (const RequestCase& c : kCases) {
        // The method must match too, because several cases share a path, such as the DELETE and
        // PUT cases both sent to /v2/channel/A. The case target's query is cut off before the path
        // is compared.
        found = found || (c.method == methodOf(*leaf) && fitsTemplate(pathOf(c.target), leaf->path));
      }
      if (!found) missing.push_back(fmt::format("{} {}", methodOf(*leaf), leaf->path));
    }
    for (const cli::GroupRow* sub : row.subGroups) self(self, *sub);
  };
  // Walks the resource groups plus the groups mounted under chat and interaction, each from its
  // top rows.
  for (auto rows : {resourceGroupRows(), chatGroupRows(), interactionGroupRows()}) {
    for (const cli::GroupRow* row : rows) check(check, *row);
  }
  // Prints the whole list of uncovered leaves at once.
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

}  // namespace
}  // namespace vl::commands::resources
