// The pieces of the sync command that stand on their own: the --since window and
// the event stream that the workers share; and the workers' lines of one run.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include <fmt/core.h>
#include <re2/re2.h>

#include "commands/commands.h"
#include "commands/sync/sync.h"
#include "json/json.h"
#include "support/fake_server.h"
#include "support/root_fixture.h"

namespace vl::commands::sync {
namespace {

TEST(ParseSinceDuration, AcceptsAWholeNumberAndOneUnit) {
  const auto now = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 30));
  struct Case {
    std::string text;
    std::chrono::seconds back;
  } accepted[] = {
      {"30m", std::chrono::minutes(30)},
      {"24h", std::chrono::hours(24)},
      {" 7d ", std::chrono::hours(24 * 7)},
      {"1w", std::chrono::hours(168)},
      {"0m", std::chrono::seconds(0)},
      // Longer than the clock reaches back: the window starts at the epoch.
      {"9223372036854775807w", std::chrono::hours(24 * 365 * 30)},
  };
  for (const Case& c : accepted) {
    auto since = parseSinceDuration(c.text, now);
    ASSERT_TRUE(since.ok()) << c.text << ": " << since.error().message();
    EXPECT_EQ(now - *since, c.back) << c.text;
  }
  struct Refused {
    std::string text, message;
  } refused[] = {
      {"7x", "expected format like 7d, 24h, 1w, or 30m"},
      {"1.5h", "expected format like 7d, 24h, 1w, or 30m"},
      {"-1d", "expected format like 7d, 24h, 1w, or 30m"},
      {"+1d", "expected format like 7d, 24h, 1w, or 30m"},
      {"d", "expected format like 7d, 24h, 1w, or 30m"},
      {"", "expected format like 7d, 24h, 1w, or 30m"},
      {"7 d", "expected format like 7d, 24h, 1w, or 30m"},
      {"99999999999999999999d", "strconv.ParseInt: parsing \"99999999999999999999\": value out of range"},
  };
  for (const Refused& c : refused) {
    EXPECT_EQ(parseSinceDuration(c.text, now).error().message(), c.message) << c.text;
  }
}

TEST(SyncEvents, LinesFromManyThreadsStayWhole) {
  std::ostringstream lines, text;
  syncEvents events(&lines, text, false);
  constexpr int kThreads = 8, kLines = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&events, t] {
      std::string line =
          fmt::format(R"({{"event":"sync_progress","resource":"r{}","fetched":{}}})", t, std::string(200, '7'));
      for (int i = 0; i < kLines; ++i) events.line(line);
    });
  }
  for (std::thread& t : threads) t.join();
  std::istringstream in(lines.str());
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) ASSERT_TRUE(json::valid(line)) << line;
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_EQ(text.str(), "");
}

// The store the workers share warns through the events: under --human-friendly its
// warnings and the English progress share one stream, and neither cuts into the other.
TEST(SyncEvents, WarningsAndTextFromManyThreadsStayWhole) {
  std::ostringstream lines, text;
  syncEvents events(&lines, text, true);
  const cliutil::WarningWriter warnings = events.warnings();
  constexpr int kThreads = 8, kWrites = 1000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&events, &warnings, t] {
      const std::string said = fmt::format("  r{}: {} synced\n", t, std::string(100, '7'));
      const std::string warned = fmt::format("warning: r{} {}\n", t, std::string(100, 'w'));
      for (int i = 0; i < kWrites; ++i) t % 2 ? events.say(said) : warnings.write(warned);
    });
  }
  for (std::thread& t : threads) t.join();
  std::istringstream in(text.str());
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) {
    ASSERT_TRUE(line.ends_with(" synced") || line.ends_with(std::string(100, 'w'))) << line;
  }
  EXPECT_EQ(count, kThreads * kWrites);
  EXPECT_EQ(lines.str(), "");
}

TEST(SyncEvents, HumanFriendlyModeWritesTextOnly) {
  std::ostringstream lines, text;
  syncEvents human(&lines, text, true);
  human.report(R"({"event":"x"})", "English\n");
  human.line(R"({"event":"y"})");
  EXPECT_EQ(lines.str(), "");
  EXPECT_EQ(text.str(), "English\n");

  syncEvents discarded(nullptr, text, false);
  discarded.report(R"({"event":"x"})", "not shown\n");
  EXPECT_EQ(text.str(), "English\n");
}

// `sync` run in-process on the whole command tree against a fake service.
class SyncRunInProcess : public cli::RootTest {
 protected:
  SyncRunInProcess() : RootTest(commands::commandRows()) {
    env_.vars["VELMORA_BASE_URL"] = server_.url();
    env_.vars["VELMORA_API_TOKEN"] = "test-token-4821";
  }

  testsupport::FakeServer server_;
};

// The workers share one client: its retry lines and their English progress go to
// one error stream at the same time, and each retry line comes out whole.
TEST_F(SyncRunInProcess, RetryLinesOfManyWorkersStayWhole) {
  constexpr int kWorkers = 8;
  testsupport::FakeResponse busy, empty;
  busy.status = 503;
  busy.body = "busy";
  empty.body = "[]";
  std::vector<testsupport::FakeResponse> answers(kWorkers, busy);
  answers.push_back(empty);
  server_.on("GET", "/v2/workspaces", answers);
  std::string resources;
  for (int i = 0; i < kWorkers; ++i) resources += (i ? "," : "") + std::string("workspaces");

  Error err = run({"sync", "--human-friendly", "--resources", resources, "--concurrency", std::to_string(kWorkers)});
  ASSERT_FALSE(err) << err.message() << "\n" << err_.str();
  // Each busy answer is retried once. A worker's retry may take a busy answer before a
  // late worker's first request does, so the attempt a line names may differ.
  std::istringstream text(err_.str());
  int retries = 0;
  for (std::string line; std::getline(text, line);) {
    if (line.find("server error") == std::string::npos) continue;
    EXPECT_TRUE(RE2::FullMatch(line, R"(server error 503, retrying in [124]s \(attempt [1-3]/3\))")) << err_.str();
    ++retries;
  }
  EXPECT_EQ(retries, kWorkers) << err_.str();
  EXPECT_EQ(server_.count("GET", "/v2/workspaces"), static_cast<size_t>(2 * kWorkers));
}

}  // namespace
}  // namespace vl::commands::sync
