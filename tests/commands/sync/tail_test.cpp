// `tail`: the ticker that drops late ticks, the signals it waits on, the event
// lines of one poll, and the command's streams, exit codes and graceful stop.
#include "commands/sync/tail.h"

#include <signal.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <regex>
#include <sstream>
#include <thread>

#include "commands/sync/offline_fixture.h"

namespace vl::commands::sync {
namespace {

using namespace std::chrono_literals;
using test::contains;
using test::joinArgs;
using test::OfflineService;
using test::RunResult;

// An event line is a JSON object with data first, then "event":"data", then a UTC timestamp to the
// second ending in Z.
const std::regex kEventLine(R"(\{"data":.*,"event":"data","timestamp":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"\})");

// std::getline drops the final newline, so text ending in "\n" yields no trailing empty line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// nextTick keeps ticks on t0 plus multiples of the interval. If the poll ends before t0+10ms, or
// exactly at it, the next tick is t0+10ms. If it ends at 25ms, t0+10 is dropped and t0+20 is
// returned, already due; at 99ms, t0+90.
TEST(TailTicker, KeepsItsPhaseAndDropsTicksThatFellBehind) {
  // t0 sits an hour past the clock's epoch, so offsets never involve a zero time point.
  const auto t0 = std::chrono::steady_clock::time_point() + 1h;
  struct Case {
    std::chrono::milliseconds now;  // when the poll of the tick due at t0 ended
    std::chrono::milliseconds next;
  };
  const Case cases[] = {
      {0ms, 10ms},  {3ms, 10ms}, {9ms, 10ms}, {10ms, 10ms},  // due right now
      {25ms, 20ms},  // t0+10 and t0+20 fell due during the poll: one is taken at once
      {99ms, 90ms},
  };
  for (const Case& c : cases) EXPECT_EQ(nextTick(t0, t0 + c.now, 10ms), t0 + c.next) << c.now.count();
}

TEST(TailSignals, QueueUntilWaitedForAndArePutAsideAtTheEnd) {
  {
    // While stopSignals lives, SIGTERM and SIGINT are held and queued. waitFor returns false after
    // waiting the full timeout, or true once one is pending.
    stopSignals signals;
    EXPECT_FALSE(signals.waitFor(0ms));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(signals.waitFor(20ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
    // Delivery is held, so raising SIGTERM does not kill the test process.
    ASSERT_EQ(::raise(SIGTERM), 0);  // held back: the test process lives on
    EXPECT_TRUE(signals.waitFor(5s));
    ASSERT_EQ(::raise(SIGINT), 0);
    ASSERT_EQ(::raise(SIGTERM), 0);  // still pending when the waiter goes
  }
  // After the waiter is destroyed, neither signal it left queued is still pending, so they were
  // put aside rather than delivered late.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGINT));
  EXPECT_FALSE(sigismember(&pending, SIGTERM));
}

TEST(TailPoll, OneEventPerItemOrForTheWholeAnswer) {
  struct Case {
    std::string body;
    std::vector<std::string> data;  // the "data" of each line
    std::string error;
  };
  // Array elements each get a line, scalars included, with the number 9007199254740993 kept as
  // written rather than rounded. An object answer is one compacted line with < and > escaped. []
  // and null give no lines, and non-JSON gives an error naming the offending character.
  const Case cases[] = {
      {R"([{"id":1}, {"id":2,"n":9007199254740993}, "x"])",
       {R"({"id":1})", R"({"id":2,"n":9007199254740993})", R"("x")"},
       ""},
      {R"( { "name" : "<b>" } )", {R"({"name":"\u003cb\u003e"})"}, ""},
      {"[]", {}, ""},
      {"null", {}, ""},
      {"plain text", {}, "answer is not JSON: invalid character 'p' looking for beginning of value"},
  };
  for (const Case& c : cases) {
    std::string askedPath;
    resourceGetter getter = [&](const vl::Context&, std::string_view path) -> Result<std::string> {
      askedPath = path;
      return c.body;
    };
    std::ostringstream events;
    Error err = fetchAndEmit(vl::Context(), getter, "/agent", events);
    EXPECT_EQ(err.message(), c.error) << c.body;
    EXPECT_EQ(askedPath, "/agent");
    std::vector<std::string> got = lines(events.str());
    ASSERT_EQ(got.size(), c.data.size()) << c.body;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(std::regex_match(got[i], kEventLine)) << got[i];
      EXPECT_TRUE(got[i].starts_with("{\"data\":" + c.data[i] + ",\"event\"")) << got[i];
    }
  }
  // A getter error is returned unchanged and nothing is written.
  resourceGetter failing = [](const vl::Context&, std::string_view) -> Result<std::string> {
    return Error::make("GET /agent returned HTTP 404: {}");
  };
  std::ostringstream events;
  EXPECT_EQ(fetchAndEmit(vl::Context(), failing, "/agent", events).message(), "GET /agent returned HTTP 404: {}");
  EXPECT_EQ(events.str(), "");
}

TEST(TailPoll, EventLineForm) {
  // The data keeps its key order and the number text "1.50"; the 800ms are dropped because
  // timestamps are whole seconds, and the line ends with a newline.
  auto line = dataEventLine(R"({ "b": 1, "a": [ 1.50 ] })",
                            std::chrono::sys_days(std::chrono::year(2025) / 3 / 4) + 5h + 6min + 7s + 800ms);
  ASSERT_TRUE(line.ok());
  EXPECT_EQ(*line, R"({"data":{"b":1,"a":[1.50]},"event":"data","timestamp":"2025-03-04T05:06:07Z"})"
                   "\n");
}

TEST(TailCommand, SinglePollsAndRefusalsTable) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int exitCode;
    size_t events;
    std::string errHas;
  };
  // Each run either polls once and writes two event lines or is refused. --interval 0s is accepted
  // only without following (exit 2 otherwise). A 404 is a warning with exit 0, the dry run writes
  // one line without a request, and resource names are case-sensitive.
  const Case cases[] = {
      {{"tail", "agent", "--follow=false"}, {}, 0, 2, ""},
      {{"tail", "--resource", "agent", "--follow=false"}, {}, 0, 2, ""},
      {{"tail", "agent"}, {{"IRONLEAF_DOGFOOD", "1"}}, 0, 2, ""},
      {{"tail", "agent", "--follow=false", "--interval", "0s"}, {}, 0, 2, ""},
      {{"tail", "contact", "--follow=false"},
       {},
       0,
       0,
       "warning: initial fetch failed: GET /contact returned HTTP 404"},
      {{"tail", "agent", "--follow=false", "--dry-run"}, {}, 0, 1, "(dry run - no request sent)"},
      {{"tail"}, {}, 1, 0, "Error: resource name required (e.g., 'tail messages')\n"},
      {{"tail", "Agent"},
       {},
       1,
       0,
       "Error: unknown resource \"Agent\"; known resources: [agent assistant channel chat contact custom-field "
       "intention interaction mcp training workspace workspaces]\n"},
      {{"tail", "agent", "--interval", "0s"}, {}, 2, 0, "Error: --interval must be positive while following"},
      {{"tail", "agent", "--interval", "-1s"}, {}, 2, 0, "got -1s"},
  };
  for (const Case& c : cases) {
    OfflineService service;
    // Two items per answer, so each poll that reaches /agent gives two event lines.
    service.server.on("GET", "/agent", test::answer(200, R"([{"id":"a1"},{"id":"a2"}])"));
    RunResult r = service.run(c.args, "", c.env);
    EXPECT_EQ(r.exitCode, c.exitCode) << joinArgs(c.args) << "\n" << r.err;
    std::vector<std::string> got = lines(r.out);
    EXPECT_EQ(got.size(), c.events) << joinArgs(c.args) << "\n" << r.out;
    for (const std::string& line : got) EXPECT_TRUE(std::regex_match(line, kEventLine)) << line;
    EXPECT_TRUE(contains(r.err, c.errHas)) << joinArgs(c.args) << "\n" << r.err;
    // None of these runs prints the following banner.
    EXPECT_FALSE(contains(r.err, "Tailing")) << joinArgs(c.args);
  }
}

TEST(TailCommand, ResourceListUnderJSON) {
  OfflineService service;
  // Without a resource name, --json prints the known names with a note; the output stays indented
  // despite --compact, and --select keeps only the note.
  RunResult r = service.run({"tail", "--json", "--compact"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(
      r.out.starts_with("{\n  \"note\": \"tail requires a resource name; pass one of the listed names\",\n"
                        "  \"resources\": [\n    \"agent\",\n    \"assistant\",\n"))
      << r.out;
  EXPECT_TRUE(r.out.ends_with("    \"workspaces\"\n  ]\n}\n")) << r.out;
  r = service.run({"tail", "--json", "--select", "note"});
  EXPECT_EQ(r.out, "{\n  \"note\": \"tail requires a resource name; pass one of the listed names\"\n}\n");
  EXPECT_TRUE(service.server.requests().empty());
}

// A terminate signal during a slow poll: the poll ends, its events are written whole,
// and the command stops with exit code 0. Every poll reaches the service.
TEST(TailCommand, StopsGracefullyAfterThePollInProgress) {
  OfflineService service;
  std::atomic<int> pid{0};
  std::atomic<int> polls{0};
  // On the third poll the handler signals the child and then holds the answer 200ms, so the
  // terminate signal arrives while a poll is in progress.
  service.server.onHandler("GET", "/workspaces", [&](const httplib::Request&, httplib::Response& res) {
    if (++polls == 3) {
      ::kill(pid.load(), SIGTERM);
      std::this_thread::sleep_for(200ms);
    }
    res.set_content(R"([{"id":"w1","name":"first"},{"id":"w2","name":"second"}])", "application/json");
  });
  test::RunOptions options;
  options.env = {{"VELMORA_BASE_URL", service.server.url()}, {"VELMORA_API_TOKEN", "test-token-4821"}};
  options.home = service.home.path();
  // The child's pid is recorded as it starts so the handler can signal it.
  options.onStart = [&](int child) { pid = child; };
  RunResult r = test::runBinary({"tail", "workspaces", "--interval", "20ms"}, options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(polls.load(), 3);
  std::vector<std::string> got = lines(r.out);
  // Three complete polls of two items each give six whole lines.
  EXPECT_EQ(got.size(), 6u) << r.out;
  for (const std::string& line : got) EXPECT_TRUE(std::regex_match(line, kEventLine)) << line;
  EXPECT_TRUE(r.out.ends_with("\n"));
  // The banner comes first and the shutdown message last on stderr.
  EXPECT_TRUE(r.err.starts_with("Tailing workspaces every 20ms (Ctrl+C to stop)\n")) << r.err;
  EXPECT_TRUE(r.err.ends_with("\nShutting down gracefully...\n")) << r.err;
}

// Output that cannot be written ends the command at the first poll, following or
// not; a tail that kept polling is stopped by the service after a few polls.
TEST(TailCommand, UnwritableOutputEndsItWithTheWriteError) {
  // One single-poll run and one following run, each with stdout on a device where every write
  // fails.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"tail", "agent", "--follow=false"}, {"tail", "agent", "--interval", "20ms"}}) {
    OfflineService service;
    std::atomic<int> pid{0};
    std::atomic<int> polls{0};
    service.server.onHandler("GET", "/agent", [&](const httplib::Request&, httplib::Response& res) {
      // The fifth-poll signal only stops a tail that kept polling after its writes failed; the
      // exact poll count shows none did.
      if (++polls == 5) ::kill(pid.load(), SIGTERM);
      res.set_content(R"([{"id":"a1"}])", "application/json");
    });
    test::RunOptions options;
    options.env = {{"VELMORA_BASE_URL", service.server.url()}, {"VELMORA_API_TOKEN", "test-token-4821"}};
    options.home = service.home.path();
    options.stdoutKind = test::StdoutKind::DevFull;
    options.onStart = [&](int child) { pid = child; };
    RunResult r = test::runBinary(args, options);
    EXPECT_EQ(r.exitCode, 1) << joinArgs(args) << "\n" << r.err;
    EXPECT_EQ(polls.load(), 1) << joinArgs(args);
    // The write failure is reported as an error with exit code 1, and no warning is printed about
    // it.
    EXPECT_TRUE(r.err.ends_with("Error: writing output: no space left on device\n")) << joinArgs(args) << "\n" << r.err;
    EXPECT_FALSE(contains(r.err, "warning:")) << r.err;
  }
}

}  // namespace
}  // namespace vl::commands::sync
