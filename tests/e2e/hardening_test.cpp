// What the program does with outputs that cannot be written, crafted answers
// of a hostile server and bad values: it fails plainly or shows the data
// safely, never reporting a failure as success.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "e2e/agent_fixture.h"

namespace vl {
namespace {

using test::AgentService;
using test::answer;
using test::joinArgs;
using test::RunResult;
using test::StdoutKind;

// Builds a redirect reply with an empty body whose only header is Location. The assignment
// replaces any headers that answer() set. The status defaults to 302, and callers pass 303 where a
// POST must be turned into a GET.
testsupport::FakeResponse redirectTo(const std::string& location, int status = 302) {
  testsupport::FakeResponse r = answer(status, "");
  r.headers = {{"Location", location}};
  return r;
}

// ---- Output that cannot be written ----

struct UnwritableCase {
  // Command line passed to the binary, without the program name.
  std::vector<std::string> args;
  // How the child's stdout is attached: a full device, a closed descriptor, a pipe or a terminal.
  StdoutKind stdoutKind;
  // Exact text that stderr must end with.
  std::string err;
};

TEST(UnwritableOutput, IsAnErrorNamingTheReason) {
  // These are the standard strerror texts: ENOSPC is what writes to /dev/full return, and EBADF is
  // what a closed descriptor returns.
  const std::string full = "Error: writing output: no space left on device\n";
  const std::string closed = "Error: writing output: bad file descriptor\n";
  // The cases cover help paths, each structured format, a list and a delete. The delete succeeds
  // on the server, yet the run must still fail when its result cannot be printed.
  const UnwritableCase cases[] = {
      {{"version"}, StdoutKind::DevFull, full},
      {{"version"}, StdoutKind::Closed, closed},
      {{"--help"}, StdoutKind::DevFull, full},
      {{"agent", "get", "--help"}, StdoutKind::DevFull, full},
      {{"profile"}, StdoutKind::DevFull, full},  // a group without a sub-command prints its help
      {{"help", "agent"}, StdoutKind::DevFull, full},
      {{"agent", "get", "A", "--json"}, StdoutKind::DevFull, full},
      {{"agent", "get", "A", "--csv"}, StdoutKind::DevFull, full},
      {{"agent", "get", "A", "--json"}, StdoutKind::Closed, closed},
      // A list at a character device is a table.
      {{"agent", "trainings", "get", "A", "--type", "TEXT"}, StdoutKind::DevFull, full},
      {{"agent", "delete", "A"}, StdoutKind::DevFull, full},
      {{"agent", "delete", "A", "--json"}, StdoutKind::Closed, closed},
  };
  // One fake server holds the routes for every case; each case starts a fresh process against it.
  AgentService service;
  service.server.on("GET", "/v2/agent/A", answer(200, R"({"id":"A","name":"n"})"));
  service.server.on("GET", "/v2/agent/A/trainings", answer(200, R"([{"id":"t1"},{"id":"t2"}])"));
  service.server.on("DELETE", "/v2/agent/A", answer(200, R"({"deleted":true})"));
  for (const UnwritableCase& c : cases) {
    test::RunOptions options = service.options();
    options.stdoutKind = c.stdoutKind;
    RunResult r = test::runBinary(c.args, options);
    EXPECT_EQ(r.exitCode, 1) << joinArgs(c.args);
    // One error line, last; notes of the run may come before it.
    EXPECT_TRUE(r.err.ends_with(c.err)) << joinArgs(c.args) << "\n" << r.err;
    // find and rfind agree only if "Error:" occurs at most once. Together with the ends_with
    // check, this means exactly one error line.
    EXPECT_EQ(r.err.find("Error:"), r.err.rfind("Error:")) << r.err;
  }
}

// The program must die by SIGPIPE and print nothing, whether or not it inherited SIGPIPE as
// ignored. Both inherited dispositions are tried with a plain command and with a networked one.
TEST(UnwritableOutput, AClosedPipeEndsQuietlyBySigpipe) {
  AgentService service;
  service.server.on("GET", "/v2/agent/A", answer(200, R"({"id":"A"})"));
  for (bool ignored : {true, false}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"version"}, {"agent", "get", "A", "--json"}}) {
      test::RunOptions options = service.options();
      options.stdoutKind = StdoutKind::ClosedPipe;
      options.sigpipeIgnored = ignored;
      RunResult r = test::runBinary(args, options);
      EXPECT_EQ(r.signal, SIGPIPE) << joinArgs(args) << " ignored=" << ignored;
      EXPECT_EQ(r.err, "") << joinArgs(args);
    }
  }
}

TEST(UnwritableOutput, FailedOutputIsNotDelivered) {
  AgentService service;
  service.server.on("GET", "/v2/agent/A", answer(200, R"({"id":"A"})"));
  test::RunOptions options = service.options();
  options.stdoutKind = StdoutKind::DevFull;
  // The file: destination sits under the test's home so its absence can be checked afterwards.
  RunResult r = test::runBinary({"agent", "get", "A", "--deliver", "file:" + service.home.sub("copy.json")}, options);
  EXPECT_EQ(r.exitCode, 1);
  // A copy must not be delivered for output that failed to reach stdout.
  EXPECT_FALSE(test::pathExists(service.home.sub("copy.json")));
}

// ---- A redirect to another host ----

TEST(Redirects, AnotherHostGetsNoCredentialOrConfiguredHeader) {
  AgentService service;
  // A second fake server listens on its own address, so the redirect leaves the first origin.
  testsupport::FakeServer other;
  // The user config adds a custom header; the value is only a marker to look for in logged
  // requests.
  test::writeTextFile(service.home.sub(".config/velmora-il-cli/config.toml"), "[headers]\nX-Api-Key = 'k-2291'\n");
  service.server.on("GET", "/v2/agent/A", redirectTo(other.url() + "/v2/agent/A"));
  other.on("GET", "/v2/agent/A", answer(200, R"({"id":"A"})"));
  RunResult r = service.run({"agent", "get", "A", "--json", "--data-source", "live"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // at(0) throws if the redirect was never followed, which fails the test rather than passing
  // silently.
  const testsupport::LoggedRequest hop = other.requests().at(0);
  EXPECT_FALSE(hop.header("Authorization"));
  EXPECT_FALSE(hop.header("X-Api-Key"));
  // The first hop did carry the header, so its absence on the second hop comes from the redirect.
  EXPECT_EQ(service.server.requests().at(0).header("X-Api-Key"), "k-2291");
}

// ---- Answers with invalid UTF-8 ----

TEST(InvalidUTF8, JSONOutputCarriesTheReplacementCharacter) {
  AgentService service;
  // \xFF can never appear in UTF-8. \xC3 starts a two-byte sequence, but '(' is not a continuation
  // byte. So each is replaced by its own U+FFFD and '(' survives.
  service.server.on("GET", "/v2/agent/A", answer(200, "{\"id\":\"A\",\"name\":\"bad \xFF\xC3( end\"}"));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"agent", "get", "A", "--json"},
                                               {"agent", "get", "A", "--compact"},
                                               {"agent", "get", "A", "--select", "name"}}) {
    RunResult r = service.run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The same replaced text is expected from pretty JSON, compact JSON and a single selected
    // field.
    EXPECT_NE(r.out.find("bad \uFFFD\uFFFD( end"), std::string::npos) << joinArgs(args) << ": " << r.out;
  }
}

// ---- At a terminal ----

RunResult runAtTerminal(const AgentService& service, const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env = {}) {
  // Any entries in env are added to, or override, the variables the service already sets.
  test::RunOptions options = service.options();
  options.stdoutKind = StdoutKind::Terminal;
  for (const auto& [k, v] : env) options.env[k] = v;
  return test::runBinary(args, options);
}

// `text` without the colour sequences ESC "[" ... "m".
std::string withoutColour(std::string text) {
  // Each match is erased from ESC "[" through the next 'm'. The search then restarts at the same
  // offset, because the following text has shifted into place.
  for (size_t at = text.find("\x1b["); at != std::string::npos; at = text.find("\x1b[", at)) {
    text.erase(at, text.find('m', at) - at + 1);
  }
  return text;
}

TEST(Terminal, ServiceTextCannotDriveIt) {
  AgentService service;
  // The id holds an ESC clear-screen sequence. The name holds BEL, CR, TAB, LF and the C1 control
  // U+009B.
  service.server.on("GET", "/v2/agent/A/trainings",
                    answer(200, R"([{"id":"t\u001b[2J1","name":"bell\u0007 cr\r tab\t nl\n c1\u009b31m"},)"
                                R"({"id":"t2","name":"plain"}])"));
  // An OSC sequence that sets a window title, in a text/plain body rather than JSON.
  testsupport::FakeResponse plainText = answer(200, "gone\x1b]0;pwned\x07\nsecond line");
  plainText.contentType = "text/plain";
  service.server.on("DELETE", "/v2/agent/B", plainText);
  RunResult table = runAtTerminal(service, {"agent", "trainings", "get", "A", "--type", "TEXT"});
  EXPECT_EQ(table.exitCode, 0) << table.err;
  // No raw ESC may reach the terminal anywhere in the table.
  EXPECT_EQ(table.out.find('\x1b'), std::string::npos) << table.out;
  EXPECT_NE(table.out.find(R"(t\x1b[2J1)"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find(R"(bell\a cr\r tab\t nl\n c1\u009b31m)"), std::string::npos) << table.out;
  // The escaped LF means the embedded newline cannot split a row.
  EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'), 3) << table.out;  // header and two rows

  // CSV at a terminal too, for live and mirror reads: escaped before the quoting, so
  // no cell needs quotes for a line break and each record stays one line.
  for (const char* source : {"live", "local"}) {
    RunResult csv =
        runAtTerminal(service, {"agent", "trainings", "get", "A", "--type", "TEXT", "--csv", "--data-source", source});
    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_EQ(csv.out.find('\x1b'), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find(R"(t\x1b[2J1,bell\a cr\r tab\t nl\n c1\u009b31m)"), std::string::npos) << csv.out;
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 3) << csv.out;
  }

  RunResult text = runAtTerminal(service, {"agent", "delete", "B"});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  // Control bytes are escaped, but the body's own line break stays. A final newline is added after
  // "second line".
  EXPECT_EQ(text.out, "gone\\x1b]0;pwned\\a\nsecond line\n");
}

// A name that reads "exe.png" by a right-to-left override, with an isolate and the
// two separators, beside real names (Hebrew and Arabic with their marks, Thai with
// U+200B, Devanagari and emoji with joiners, a skin tone and a variation selector).
const std::string kReordering = "invoice\u202egnp.exe \u2066x\u2069 a\u2028b\u2029";
// A raw string, so it holds the backslash-u text that the terminal is expected to show.
const std::string kReorderingShown = R"(invoice\u202egnp.exe \u2066x\u2069 a\u2028b\u2029)";
const std::string kScripts = "\u05e9\u05dc\u05d5\u05dd\u200f \u0645\u062d\u0645\u062f\u200e \u0e44\u0e17\u200b\u0e22";
const std::string kJoined = "\u0915\u094d\u200d\u0937 \U0001F469\U0001F3FD\u200d\U0001F4BB \u2764\ufe0f";

// extraMembers is spliced into t1's object just after its name. Rows t2 and t3 never get the extra
// members.
std::string namedRows(const std::string& extraMembers = "") {
  return R"([{"id":"t1","name":")" + kReordering + "\"" + extraMembers + R"(},{"id":"t2","name":")" + kScripts +
         R"("},{"id":"t3","name":")" + kJoined + R"("}])";
}

TEST(Terminal, CharactersThatReorderTextAreShownEscapedWhileNamesStay) {
  AgentService service;
  service.server.on("GET", "/v2/agent/A/trainings", answer(200, namedRows()));
  service.server.on("GET", "/v2/agent/C/trainings",
                    answer(200, namedRows(R"(,"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7)")));
  service.server.on("GET", "/v2/agent/A", answer(200, R"({"id":"A","name":")" + kReordering + "\"}"));
  const std::vector<std::string> list = {"agent", "trainings", "get", "A", "--type", "TEXT"};
  std::vector<std::string> csv = list;
  csv.push_back("--csv");
  std::vector<std::string> localCSV = csv;
  localCSV.insert(localCSV.end(), {"--data-source", "local"});

  RunResult r = runAtTerminal(service, list);
  // Columns are separated by two spaces. The script and emoji names print unchanged, and only the
  // reordering controls are escaped.
  EXPECT_EQ(r.out, "ID  NAME\nt1  " + kReorderingShown + "\nt2  " + kScripts + "\nt3  " + kJoined + "\n");
  r = runAtTerminal(service, csv);
  EXPECT_EQ(r.out, "id,name\nt1," + kReorderingShown + "\nt2," + kScripts + "\nt3," + kJoined + "\n");
  r = runAtTerminal(service, localCSV);
  // The mirror's CSV leads with an agent_id column, so each row starts with "A,".
  EXPECT_TRUE(r.out.starts_with("agent_id,id,name\n")) << r.out;
  EXPECT_NE(r.out.find("\nA,t1," + kReorderingShown + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nA,t3," + kJoined + "\n"), std::string::npos) << r.out;
  // Sent to a pipe, the same mirror read prints the characters raw.
  r = service.run(localCSV);  // to a pipe, as the data is
  EXPECT_NE(r.out.find("\nA,t1," + kReordering + "\n"), std::string::npos) << r.out;
  r = runAtTerminal(service, {"agent", "trainings", "get", "C", "--type", "TEXT"});
  // Each block starts with "ID <id> — <name>", and its members follow, indented and aligned.
  EXPECT_TRUE(r.out.starts_with("ID t1 \u2014 " + kReorderingShown + "\n  a:    1\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("\n\nID t2 \u2014 " + kScripts + "\n\nID t3 \u2014 " + kJoined + "\n")) << r.out;
  // An object is shown as JSON: the JSON escape, the same JSON.
  r = runAtTerminal(service, {"agent", "get", "A"});
  EXPECT_EQ(r.out, "{\n  \"id\": \"A\",\n  \"name\": \"" + kReorderingShown + "\"\n}\n");

  // For programs the bytes stay the data's: JSON leaves U+202E and the isolates raw
  // (and escapes the separators, as ever), and CSV writes every character raw.
  r = service.run({"agent", "trainings", "get", "A", "--type", "TEXT", "--json"});
  EXPECT_EQ(r.out,
            "{\n  \"meta\": {\n    \"source\": \"live\"\n  },\n  \"results\": [\n    {\n      \"id\": \"t1\",\n"
            "      \"name\": \"invoice\u202egnp.exe \u2066x\u2069 a\\u2028b\\u2029\"\n    },\n    {\n"
            "      \"id\": \"t2\",\n      \"name\": \"" +
                kScripts + "\"\n    },\n    {\n      \"id\": \"t3\",\n      \"name\": \"" + kJoined +
                "\"\n    }\n  ]\n}\n");
  r = service.run(csv);
  EXPECT_EQ(r.out, "id,name\nt1," + kReordering + "\nt2," + kScripts + "\nt3," + kJoined + "\n");
}

TEST(Terminal, ColouredHeadersLineUpWithTheRows) {
  AgentService service;
  service.server.on("GET", "/v2/agent/A/trainings", answer(200, R"([{"id":"t1","name":"a rather long name"}])"));
  // TERM=xterm together with --human-friendly asks for colour, which the check below confirms with
  // the bold sequence.
  RunResult r = runAtTerminal(service, {"agent", "trainings", "get", "A", "--type", "TEXT", "--human-friendly"},
                              {{"TERM", "xterm"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\x1b[1m"), std::string::npos) << r.out;
  // Once the colour codes are removed, the padding matches plain output. Widths must therefore be
  // measured on visible text only.
  EXPECT_EQ(withoutColour(r.out), "ID  NAME\nt1  a rather long name\n");
}

// ---- CSV ----

TEST(CSV, EveryReaderSplitsRowsTheSameWay) {
  AgentService service;
  service.server.on("GET", "/v2/agent/A/trainings",
                    answer(200, R"([{"id":"t1","text":"one\rtwo","meta":{"n":12345678901234567890}}])"));
  RunResult r = service.run({"agent", "trainings", "get", "A", "--type", "TEXT", "--csv"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Columns come out in sorted order. The lone CR is quoted, so a reader that ends rows at CR
  // still sees one record. The nested object prints as map[...] with every digit of the large
  // number kept.
  EXPECT_EQ(r.out, "id,meta,text\nt1,map[n:12345678901234567890],\"one\rtwo\"\n");
}

// ---- Local reads ----

TEST(LocalReads, FindTheIdsThatLiveReadsStored) {
  AgentService service;
  // The ids contain a space, a slash and non-ASCII letters, all of which need escaping in a URL
  // path.
  for (const std::string id : {"x y", "a/b", "ação"}) {
    service.server.on("GET", "/v2/agent/" + id, answer(200, R"({"id":")" + id + R"(","name":"n"})"));
    // The live read is what stores the record in the local mirror, so it has to succeed first.
    RunResult live = service.run({"agent", "get", id, "--json"});
    ASSERT_EQ(live.exitCode, 0) << live.err;
    RunResult local = service.run({"agent", "get", id, "--json", "--data-source", "local"});
    EXPECT_EQ(local.exitCode, 0) << id << ": " << local.err;
    EXPECT_NE(local.out.find(R"("id": ")" + id + "\""), std::string::npos) << local.out;
  }
  // What the mirror keeps is the owner's alone (its log files may be gone by now).
  ASSERT_TRUE(test::pathExists(service.mirrorPath()));
  // The -wal and -shm names are companion files next to the mirror. Each one is checked only if it
  // still exists.
  for (const std::string& file : {service.mirrorPath(), service.mirrorPath() + "-wal", service.mirrorPath() + "-shm"}) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
      // Only the permission bits are compared: owner read and write, nothing for group or others.
      EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
  }
}

// ---- Completion ----

// What bash's completion function of the built program offers for `words`.
std::string bashCompletes(const test::TempDir& dir, const std::vector<std::string>& words) {
  std::string array;
  // Each word is wrapped in single quotes so the shell builds the array without splitting or
  // globbing.
  for (const std::string& w : words) array += " '" + w + "'";
  // File names are those of `dir`.
  test::writeTextFile(dir.sub("run.sh"), "cd '" + dir.path() + "' && source '" + dir.sub("script.bash") +
                                             "' && COMP_WORDS=(" + array +
                                             ") && COMP_CWORD=" + std::to_string(words.size() - 1) +
                                             " && ___velmora_il_cli_complete && echo \"${COMPREPLY[*]}\"\n");
  test::RunOptions options;
  // The script file is run with /bin/bash as the interpreter. The options are default ones, with
  // no fake service.
  RunResult r = test::runBinary({dir.sub("run.sh")}, options, "/bin/bash");
  // Only the first line is kept: COMPREPLY joined by spaces.
  return r.out.substr(0, r.out.find('\n'));
}

TEST(Completion, FlagValuesInsteadOfSubCommands) {
  // The generated script is bash-only, so the test is skipped where bash is absent.
  if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "bash is not installed";
  test::TempDir dir;
  RunResult script = test::runBinary({"completion", "bash"});
  ASSERT_EQ(script.exitCode, 0) << script.err;
  test::writeTextFile(dir.sub("script.bash"), script.out);
  // An empty last word asks for every value the flag accepts.
  EXPECT_EQ(bashCompletes(dir, {"velmora-il-cli", "--data-source", ""}), "auto live local");
  EXPECT_EQ(bashCompletes(dir, {"velmora-il-cli", "agent", "trainings", "get", "A", "--type", ""}),
            "TEXT WEBSITE VIDEO DOCUMENT");
  // --timeout has no listed values, so nothing is offered, not even sub-commands of agent.
  EXPECT_EQ(bashCompletes(dir, {"velmora-il-cli", "agent", "--timeout", ""}), "");
  // Listed values, and file names where a value is a path.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"velmora-il-cli", "doctor", "--fail-on", ""}, "stale warn error"},
      {{"velmora-il-cli", "handoff", "queue", "--status", ""}, "open all"},
      {{"velmora-il-cli", "handoff", "queue", "--sort", "u"}, "unread"},
      {{"velmora-il-cli", "agent", "--deliver", ""}, "stdout file: webhook:"},
      {{"velmora-il-cli", "agent", "--deliver", "file", ":", "s"}, "script.bash"},
      {{"velmora-il-cli", "sync", "--db", "s"}, "script.bash"},
      {{"velmora-il-cli", "handoff", "queue", "--db", "r"}, "run.sh"},
      {{"velmora-il-cli", "import", "contacts", "--input", "s"}, "script.bash"},
      {{"velmora-il-cli", "--config", "r"}, "run.sh"},
      {{"velmora-il-cli", "--home", "s"}, "script.bash"},
  };
  for (const auto& [words, offered] : cases) EXPECT_EQ(bashCompletes(dir, words), offered) << joinArgs(words);
}

// ---- Delivery ----

TEST(Delivery, AFileThroughALinkAndAWebhookThatWouldLoseTheBody) {
  AgentService service;
  service.server.on("GET", "/v2/agent/A", answer(200, R"({"id":"A"})"));
  test::writeTextFile(service.home.sub("real.json"), "old");
  // A relative link in home points at real.json, which already holds other content.
  ASSERT_EQ(::symlink("real.json", service.home.sub("link.json").c_str()), 0);
  RunResult r = service.run({"agent", "get", "A", "--json", "--deliver", "file:" + service.home.sub("link.json")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The delivered copy replaces real.json's contents with exactly what went to stdout.
  EXPECT_EQ(test::readTextFile(service.home.sub("real.json")), r.out);
  // The file is written through the link, and the link itself is not replaced by a regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(service.home.sub("link.json")));

  testsupport::FakeServer hook;
  // A 303 sent to a POST would make a follower resend it as a GET without the body.
  hook.on("POST", "/moved", redirectTo(hook.url() + "/in", 303));
  r = service.run({"agent", "get", "A", "--json", "--deliver", "webhook:" + hook.url() + "/moved"});
  // A delivery that would lose the body fails the run, even though the read itself succeeded.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "warning: deliver to webhook:" + hook.url() +
                       "/moved failed: webhook returned 303 See Other, a redirect that would drop the POST body\n");
}

}  // namespace
}  // namespace vl
