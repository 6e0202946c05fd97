// feedback and feedback list through the binary: the log they keep, the upstream
// post, their texts and JSON, and damaged logs.
#include <gtest/gtest.h>

#include <regex>

#include "e2e/account_fixture.h"
#include "json/json.h"
#include "support/fake_server.h"

namespace vl {
namespace {

using test::AccountHome;
using test::RunResult;
using testsupport::FakeResponse;
using testsupport::FakeServer;

// Collects only newline-terminated lines, so a trailing unterminated piece of the log is not
// returned.
std::vector<std::string> logLines(const AccountHome& h) {
  std::vector<std::string> lines;
  std::string text = test::readTextFile(h.feedbackFile());
  for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(text.substr(start, nl - start));
  }
  return lines;
}

std::string textOf(const std::string& line) {
  Result<json::Value> v = json::parse(line);
  return std::string(v && v->find("text") ? v->find("text")->asString() : "<none>");
}

TEST(Feedback, RecordsTheNoteLocally) {
  struct Case {
    std::vector<std::string> args;
    std::string stdinText;
    std::string stored;
    std::string out;
  };
  // 5000 bytes is over the 4096 limit, so exactly 4096 are stored.
  const std::string longText(5000, 'x');
  // 4095 bytes followed by a two-byte sequence. Cutting at 4096 would split the sequence, so both
  // bytes are dropped and 4095 remain.
  const std::string cutInsideChar = std::string(4095, 'a') + "\xC3\xA9";
  // The counts follow the stored text: two arguments joined by one space give "too slow", 8 chars.
  // With --stdin the text comes from standard input and the extra argument is not used.
  const Case cases[] = {
      {{"feedback", "too", "slow"}, "", "too slow", "feedback recorded locally (8 chars)\n"},
      {{"feedback", "  padded\t"}, "", "padded", "feedback recorded locally (6 chars)\n"},
      {{"feedback", longText}, "", std::string(4096, 'x'), "feedback recorded locally (4096 chars, truncated)\n"},
      {{"feedback", cutInsideChar}, "", std::string(4095, 'a'), "feedback recorded locally (4095 chars, truncated)\n"},
      {{"feedback", "--stdin", "ignored"}, "\n from stdin \n", "from stdin", "feedback recorded locally (10 chars)\n"},
  };
  for (const Case& c : cases) {
    AccountHome h;
    RunResult r = h.run(c.args, c.stdinText);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    std::vector<std::string> lines = logLines(h);
    // Each run appends exactly one entry to a fresh log.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(textOf(lines[0]), c.stored);
  }
}

TEST(Feedback, EntryShapeAndJSONAnswer) {
  AccountHome h;
  h.env = {{"AGENT_ID", "agent-7"}};
  RunResult r = h.run({"feedback", "--json", std::string(4100, 'y')});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines = logLines(h);
  ASSERT_EQ(lines.size(), 1u);
  // Pins the key order and the cut of 4100 bytes to 4096. The timestamp is UTC, and fractional
  // seconds are optional but may not end in a zero.
  const std::regex shape(R"(\{"text":"y{4096}","cli":"velmora-il-cli","version":"1\.0\.0","agent_id":"agent-7",)"
                         R"("timestamp":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d*[1-9])?Z"\})");
  EXPECT_TRUE(std::regex_match(lines[0], shape)) << lines[0];
  Result<json::Value> answer = json::parse(r.out);
  ASSERT_TRUE(answer.ok()) << r.out;
  // sortKeys false keeps the key order, so the entry echoed in the answer must serialize to
  // exactly the logged line.
  EXPECT_EQ(json::write(*answer->find("entry"), {.sortKeys = false}), lines[0]);
  EXPECT_TRUE(answer->find("recorded")->asBool());
  EXPECT_TRUE(answer->find("truncated")->asBool());
  // With no endpoint configured, nothing is posted.
  EXPECT_EQ(json::write(*answer->find("upstream")), "{\"sent\":false}");
}

TEST(Feedback, EmptyTextIsRefusedAndNothingIsLogged) {
  // Three ways to give no text: no argument, a blank argument, or --stdin with blank input, in
  // which case the argument is not used.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"feedback"}, std::vector<std::string>{"feedback", "  "},
        std::vector<std::string>{"feedback", "--stdin", "words"}}) {
    AccountHome h;
    // Only the three-argument --stdin case gets standard input.
    RunResult r = h.run(args, args.size() == 3 ? " \n\t" : "");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Error: feedback text is empty (pass arguments or --stdin)\n");
    // A refused note creates no log file.
    EXPECT_FALSE(test::pathExists(h.feedbackFile()));
  }
}

// When the note goes upstream, and what an upstream failure does (a warning, exit 0).
TEST(Feedback, UpstreamPost) {
  struct Case {
    std::string name;
    std::string autoSend;  // VELMORA_FEEDBACK_AUTO_SEND; unset when "-"
    bool sendFlag;
    bool endpoint;
    int status;
    size_t posts;
    std::string err;
  };
  // Auto-send takes " Yes " and "true" but not "on". --send without an endpoint posts nothing.
  const Case cases[] = {
      {"send flag", "-", true, true, 200, 1, ""},
      {"auto send Yes", " Yes ", false, true, 200, 1, ""},
      {"auto send on is not a yes", "on", false, true, 200, 0, ""},
      {"no endpoint: nothing to send", "-", true, false, 200, 0, ""},
      {"error status warns", "true", false, true, 500, 1,
       "warning: feedback upstream POST failed: feedback endpoint returned 500 Internal Server Error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    FakeResponse answer;
    answer.status = c.status;
    server.on("POST", "/notes", answer);
    AccountHome h;
    // The endpoint comes only from the environment; rows without it leave the variable unset.
    if (c.endpoint) h.env["VELMORA_FEEDBACK_ENDPOINT"] = server.url() + "/notes";
    if (c.autoSend != "-") h.env["VELMORA_FEEDBACK_AUTO_SEND"] = c.autoSend;
    std::vector<std::string> args = {"feedback", "hi", "there"};
    if (c.sendFlag) args.push_back("--send");
    RunResult r = h.run(args);
    // The exit code is 0 even when the upstream answers 500.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, c.err);
    ASSERT_EQ(server.count("POST", "/notes"), c.posts);
    // The upstream line is printed only after a post that got a status below 400. The 500 row
    // posts once but prints only the local line.
    const bool sent = c.posts == 1 && c.status < 400;
    EXPECT_EQ(r.out, "feedback recorded locally (8 chars)\n" +
                         (sent ? "upstream POST: " + server.url() + "/notes\n" : std::string()));
    if (c.posts == 1) {
      const testsupport::LoggedRequest req = server.requests().at(0);
      EXPECT_EQ(req.header("Content-Type"), "application/json");
      EXPECT_EQ(req.header("User-Agent"), "velmora-il-cli/feedback");
      // The posted body is exactly the line written to the log.
      EXPECT_EQ(req.body, logLines(h).at(0));
    }
  }
}

TEST(Feedback, UnreachableEndpointIsReportedInTheJSON) {
  AccountHome h;
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(FakeServer::unusedPort()) + "/x";
  h.env = {{"VELMORA_FEEDBACK_ENDPOINT", endpoint}};
  RunResult r = h.run({"feedback", "note", "--send", "--json"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(
      r.err.starts_with("warning: feedback upstream POST failed: posting feedback: Post \"" + endpoint + "\": "))
      << r.err;
  Result<json::Value> answer = json::parse(r.out);
  ASSERT_TRUE(answer.ok()) << r.out;
  // The upstream object reports the failure in place of "sent": true.
  const json::Value* upstream = answer->find("upstream");
  EXPECT_FALSE(upstream->find("sent")->asBool());
  EXPECT_TRUE(upstream->find("error")->asString().starts_with("posting feedback: Post ")) << r.out;
  // The local entry is written even though the post failed.
  EXPECT_EQ(logLines(h).size(), 1u);
}

TEST(FeedbackList, LatestEntriesOfTheLog) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> texts;  // of the entries printed, in order
  };
  std::string log;
  // Thirty good entries, each with its second-count as timestamp.
  for (int i = 1; i <= 30; ++i) {
    log += fmt::format(
               R"({{"text":"n{}","cli":"velmora-il-cli","version":"1.0.0","timestamp":"2024-01-01T00:00:{:02}Z"}})", i,
               i) +
           "\n";
    // After every tenth entry, five lines that must be skipped: not JSON, a non-string text, an
    // array, a blank line, and a timestamp that does not parse.
    if (i % 10 == 0) log += "not json\n{\"text\":5}\n[]\n\n{\"text\":\"bad time\",\"timestamp\":\"yesterday\"}\n";
  }
  std::vector<std::string> last20, all30;
  // n1 to n10 go into all30 and n11 to n30 into last20. Appending last20 then makes all30 hold n1
  // to n30 in order.
  for (int i = 1; i <= 30; ++i) (i > 10 ? last20 : all30).push_back("n" + std::to_string(i));
  all30.insert(all30.end(), last20.begin(), last20.end());
  // The default limit returns the latest 20, oldest first. Limit 0 returns everything. Extra words
  // after the limit are not used.
  const Case cases[] = {
      {{"feedback", "list"}, last20},
      {{"feedback", "list", "--limit", "0"}, all30},
      {{"feedback", "list", "--limit", "2", "is", "slow"}, {"n29", "n30"}},
  };
  AccountHome h;
  test::writeTextFile(h.feedbackFile(), log);
  for (const Case& c : cases) {
    RunResult r = h.run(c.args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Result<json::Value> list = json::parse(r.out);
    ASSERT_TRUE(list.ok()) << r.out;
    std::vector<std::string> texts;
    for (const json::Value& e : list->items()) texts.emplace_back(e.find("text")->asString());
    EXPECT_EQ(texts, c.texts);
  }
}

TEST(FeedbackList, MissingOrUnusableLogs) {
  struct Case {
    std::string name;
    std::string log;  // "-": no file; "<dir>": a directory
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    std::string errPrefix;
  };
  // A missing log prints nothing as text but "[]" under --json. A log that exists but holds no
  // usable entry prints "[]".
  const Case cases[] = {
      {"no log", "-", {"feedback", "list"}, 0, "", ""},
      {"no log, JSON", "-", {"feedback", "list", "--json"}, 0, "[]\n", ""},
      {"only malformed lines", "x\n{\n", {"feedback", "list"}, 0, "[]\n", ""},
      {"empty log", "", {"feedback", "list"}, 0, "[]\n", ""},
      // Bytes that are not UTF-8 are read as U+FFFD; the entry stays.
      {"not UTF-8",
       "{\"text\":\"caf\xE9\",\"cli\":\"velmora-il-cli\",\"version\":\"1.0.0\","
       "\"timestamp\":\"2024-01-01T00:00:00Z\"}\n",
       {"feedback", "list"},
       0,
       "[\n  {\n    \"text\": \"caf\xEF\xBF\xBD\",\n    \"cli\": \"velmora-il-cli\",\n    \"version\": \"1.0.0\",\n"
       "    \"timestamp\": \"2024-01-01T00:00:00Z\"\n  }\n]\n",
       ""},
      {"log is a directory",
       "<dir>",
       {"feedback", "list"},
       1,
       "",
       "Error: read {home}/.local/share/velmora-il-cli/feedback.jsonl: "},
      {"log is a directory, recording",
       "<dir>",
       {"feedback", "x"},
       1,
       "",
       "Error: opening feedback ledger: open {home}/.local/share/velmora-il-cli/feedback.jsonl: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountHome h;
    if (c.log == "<dir>") {
      // A file beneath the log path turns that path into a directory.
      test::writeTextFile(h.feedbackFile() + "/keep", "x");
    } else if (c.log != "-") {
      test::writeTextFile(h.feedbackFile(), c.log);
    }
    RunResult r = h.run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(r.err.starts_with(h.expand(c.errPrefix))) << r.err;
  }
  AccountHome blocked;
  // A file stands where the data directory must be created.
  test::writeTextFile(blocked.dataDir(), "a file where the data directory belongs");
  RunResult r = blocked.run({"feedback", "x"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.starts_with("Error: creating feedback data dir: ")) << r.err;
  // The failed run leaves that file untouched.
  EXPECT_EQ(test::readTextFile(blocked.dataDir()), "a file where the data directory belongs");
}

// A log whose last line was cut short keeps it as it is, and the next note starts
// a line of its own instead of being swallowed.
TEST(Feedback, CutShortLogKeepsTheNextEntryReadable) {
  AccountHome h;
  // The second line has no closing brace and no final newline.
  const std::string cut = "{\"text\":\"whole\",\"timestamp\":\"2024-01-01T00:00:00Z\"}\n{\"text\":\"cut sh";
  test::writeTextFile(h.feedbackFile(), cut);
  ASSERT_EQ(h.run({"feedback", "next"}).exitCode, 0);
  // The cut line is kept unchanged, and a newline is added before the new entry.
  EXPECT_TRUE(test::readTextFile(h.feedbackFile()).starts_with(cut + "\n{\"text\":\"next\""));
  RunResult r = h.run({"feedback", "list"});
  Result<json::Value> list = json::parse(r.out);
  ASSERT_TRUE(list.ok()) << r.out;
  // Only "whole" and "next" are listed; the cut line is skipped.
  ASSERT_EQ(list->items().size(), 2u);
  EXPECT_EQ(list->items()[1].find("text")->asString(), "next");
}

}  // namespace
}  // namespace vl
