// Text from a hostile service or input file on standard error: error lines,
// warnings and the English lines of sync show its control characters escaped,
// so that it can neither drive the terminal nor forge a line, while the line
// breaks the program writes itself stay.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/agent_fixture.h"
#include "support/resetting_server.h"

namespace vl {
namespace {

using test::AgentService;
using test::answer;
using test::joinArgs;
using test::RunResult;

// Retitles the window and rings, returns the cursor to write over the line,
// clears the screen, breaks the line to forge a hint, sends a C1 control, shows
// "exe.png" for "gnp.exe" by a right-to-left override, breaks the line by a line
// separator and opens an isolate.
constexpr std::string_view kHostileJSON =
    R"(nope\u001b]0;pwned\u0007\r\u001b[2JError: forged\nhint: run this\u009b\u202egnp.exe\u2028next\u2066)";
constexpr std::string_view kHostileRaw =
    "nope\x1b]0;pwned\x07\r\x1b[2JError: forged\nhint: run this\xc2\x9b"
    "\u202egnp.exe\u2028next\u2066";
constexpr std::string_view kHostileShown =
    R"(nope\x1b]0;pwned\a\r\x1b[2JError: forged\nhint: run this\u009b\u202egnp.exe\u2028next\u2066)";

// The characters that reorder or break what a person reads, raw.
constexpr std::string_view kReorderingRaw[] = {"\u202e", "\u2066", "\u2028"};

void expectNoReorderingCharacter(const std::string& text, const std::string& context) {
  for (std::string_view raw : kReorderingRaw) EXPECT_EQ(text.find(raw), std::string::npos) << context << "\n" << text;
}

// A workspace whose id is the hostile text, and one whose dependents fail with it.
std::string hostileWorkspaces() { return R"({"data":[{"id":"w1"},{"id":")" + std::string(kHostileJSON) + R"("}]})"; }

struct StderrCase {
  std::string name;
  std::vector<std::string> args;
  std::string stdinText;
  std::vector<std::string> shown;      // texts standard error must hold
  bool writesCarriageReturns = false;  // the progress lines of sync return the cursor on their own
};

// Every answer of the service carries the hostile text.
void answerHostile(testsupport::FakeServer& server) {
  server.on("GET", "/v2/agent/X", answer(404, std::string(kHostileRaw)));
  server.on("GET", "/agent", answer(400, std::string(kHostileRaw)));
  server.on("POST", "/contacts", answer(400, std::string(kHostileRaw)));
  server.on("GET", "/v2/workspaces", answer(200, hostileWorkspaces()));
  server.on("GET", "/v2/workspace/w1/agents", answer(400, std::string(kHostileRaw)));
  server.on("GET", "/v2/agent/A/webhooks", answer(400, std::string(kHostileRaw)));
  server.on("POST", "/v2/agent/A/intentions",
            answer(200, R"({"partialFailureError":{"message":")" + std::string(kHostileJSON) + R"("}})"));
}

TEST(StandardError, ServiceAndFileTextCannotDriveTheTerminal) {
  AgentService service;
  answerHostile(service.server);
  const std::string shown(kHostileShown);
  const StderrCase cases[] = {
      {"an error line carrying the body",
       {"agent", "get", "X"},
       "",
       {"Error: GET /v2/agent/X returned HTTP 404: " + shown + "\nhint: resource not found."}},
      {"a partial failure in a successful answer",
       {"agent", "intentions", "create", "A", "--stdin", "--json"},
       R"({"description":"d"})",
       {"warning: partial failure detected in intentions response: " + shown + "\n",
        "Error: partial failure in intentions response: " + shown + "\n"}},
      {"a tail warning",
       {"tail", "agent", "--follow=false"},
       "",
       {"warning: initial fetch failed: GET /agent returned HTTP 400: " + shown + "\n"}},
      {"a warning of a preview that could not read the current state",
       {"agent", "set-alerts", "A", "--url", "u", "--events", "transfer"},
       "",
       {"warning: the current webhook configuration could not be read (GET /v2/agent/A/webhooks returned HTTP 400: " +
        shown + ");"}},
      {"an import warning for a failed record",
       {"import", "contacts", "-i", "-"},
       "{\"a\":1}\n",
       {"warning: failed to import record: line 1: POST /contacts returned HTTP 400: " + shown + "\n"}},
      {"an import warning for an invalid line of the file",
       {"import", "contacts", "-i", "-"},
       std::string(kHostileRaw.substr(4)) + "\n",
       {"warning: skipping invalid JSON line: line 1: "}},
      {"the English lines of sync",
       {"sync", "--human-friendly", "--resources", "workspaces"},
       "",
       {"\n  agents: error for parent w1: GET /v2/workspace/w1/agents returned HTTP 400: " + shown + "\n",
        "for parent " + shown + ": "},
       true},
  };
  for (const StderrCase& c : cases) {
    RunResult r = service.run(c.args, c.stdinText);
    for (const std::string& text : c.shown) {
      EXPECT_NE(r.err.find(text), std::string::npos) << c.name << ": " << text << "\n--- in ---\n" << r.err;
    }
    for (char control : {'\x1b', '\x07'}) {
      EXPECT_EQ(r.err.find(control), std::string::npos) << c.name << ": " << joinArgs(c.args) << "\n" << r.err;
    }
    EXPECT_EQ(r.err.find("\xc2\x9b"), std::string::npos) << c.name << "\n" << r.err;
    expectNoReorderingCharacter(r.err, c.name);
    if (!c.writesCarriageReturns) {
      EXPECT_EQ(r.err.find('\r'), std::string::npos) << c.name << "\n" << r.err;
    }
    EXPECT_EQ(r.err.find("\nError: forged"), std::string::npos) << c.name << "\n" << r.err;
    EXPECT_EQ(r.err.find("\nhint: run this"), std::string::npos) << c.name << "\n" << r.err;
  }
}

// JSON for programs carries the service's message as before: the override and the
// isolate raw, the separator as JSON escapes it.
TEST(StandardError, JSONKeepsWhatItCarriedOfTheServiceText) {
  AgentService service;
  answerHostile(service.server);
  const std::string carried = "\u202egnp.exe\\u2028next\u2066\"";
  RunResult sync = service.run({"sync", "--resources", "workspaces"});
  EXPECT_NE(sync.out.find(R"("error":"GET /v2/workspace/w1/agents returned HTTP 400: nope\\x1b]0;)"), std::string::npos)
      << sync.out;
  EXPECT_NE(sync.out.find(R"(run this\\u009b)" + carried + "}\n"), std::string::npos) << sync.out;
  RunResult mutation =
      service.run({"agent", "intentions", "create", "A", "--stdin", "--json"}, R"({"description":"d"})");
  EXPECT_NE(mutation.out.find("run this\u009b" + carried), std::string::npos) << mutation.out;
}

// The status line of a URL the user named (a webhook, the feedback endpoint) is
// outside text too: its reason phrase shows escaped.
TEST(StandardError, ReasonPhrasesOfUserURLsCannotDriveTheTerminal) {
  const std::string hostileReason = "Bad\x1b]0;TITLE\x07\x1b[2J\rThing\u202egnp.exe";
  const std::string shown = R"(500 Bad\x1b]0;TITLE\a\x1b[2J\rThing\u202egnp.exe)";
  AgentService service;
  service.server.on("GET", "/v2/agent/A", answer(200, R"({"id":"A"})"));
  testsupport::ResettingServer hostile;
  hostile.on("POST", "/hook", 500, "{}", hostileReason);
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string shown;
  };
  const Case cases[] = {
      {{"agent", "get", "A", "--deliver", "webhook:" + hostile.url() + "/hook"},
       {},
       "failed: webhook returned " + shown + "\n"},
      {{"feedback", "hi", "--send"},
       {{"VELMORA_FEEDBACK_ENDPOINT", hostile.url() + "/hook"}},
       "warning: feedback upstream POST failed: feedback endpoint returned " + shown + "\n"},
  };
  for (const Case& c : cases) {
    RunResult r = service.run(c.args, "", c.env);
    EXPECT_NE(r.err.find(c.shown), std::string::npos) << joinArgs(c.args) << "\n" << r.err;
    for (char control : {'\x1b', '\x07', '\r'}) {
      EXPECT_EQ(r.err.find(control), std::string::npos) << joinArgs(c.args) << "\n" << r.err;
    }
    expectNoReorderingCharacter(r.err, joinArgs(c.args));
  }
  // feedback's record of the failure, JSON, keeps the override raw.
  RunResult recorded =
      service.run({"feedback", "hi", "--send", "--json"}, "", {{"VELMORA_FEEDBACK_ENDPOINT", hostile.url() + "/hook"}});
  EXPECT_NE(recorded.out.find(R"(returned 500 Bad\\x1b]0;TITLE\\a\\x1b[2J\\rThing)"
                              "\u202egnp.exe\""),
            std::string::npos)
      << recorded.out;
}

}  // namespace
}  // namespace vl
