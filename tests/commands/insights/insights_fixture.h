// Running insight commands in-process on the program's real command tree, against
// a fake service and a temporary home whose mirror tests fill through the store.
#pragma once

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/errors.h"
#include "cli/root.h"
#include "commands/commands.h"
#include "store/store.h"
#include "support/fake_env.h"
#include "support/fake_server.h"

namespace vl::commands::insights {

struct Outcome {
  std::string out;
  std::string err;
  int code = -1;
};

class InsightsTest : public ::testing::Test {
 protected:
  InsightsTest() {
    env_.vars["VELMORA_API_TOKEN"] = "test-token-4821";
    env_.vars["VELMORA_BASE_URL"] = server_.url();
  }

  // One run, as one process would make it: a fresh tree and flags record.
  Outcome run(const cmdline::Args& args) {
    cli::rootFlags flags;
    flags.env = env_.env();
    std::unique_ptr<cmdline::Command> root = newRootCmd(flags, commands::commandRows());
    std::ostringstream out, err;
    root->setOut(&out);
    root->setErr(&err);
    Error e = cli::executeCommandLine(*root, args);
    return {out.str(), err.str(), cli::exitCodeOf(e)};
  }

  void answer(const std::string& method, const std::string& path, int status, std::string body) {
    testsupport::FakeResponse r;
    r.status = status;
    r.body = std::move(body);
    server_.on(method, path, r);
  }

  // "METHOD target" of every request the service saw, in order.
  std::vector<std::string> requestLines() const {
    std::vector<std::string> lines;
    for (const auto& r : server_.requests()) lines.push_back(r.method + " " + r.target);
    return lines;
  }

  // The query of this month's credits-spent read: month=M&year=YYYY.
  static std::string currentMonthQuery() {
    using namespace std::chrono;
    const year_month_day today{floor<days>(system_clock::now())};
    return fmt::format("month={}&year={}", static_cast<unsigned>(today.month()), static_cast<int>(today.year()));
  }

  std::string mirrorPath() const { return env_.home.sub(".local/share/velmora-il-cli/data.db"); }

  // Stores each type's rows so that the mirror lists them in the given order (newest first).
  using mirrorRows = std::vector<std::pair<std::string, std::vector<std::string>>>;
  void seed(const mirrorRows& tables) {
    Result<std::unique_ptr<store::Store>> s =
        store::Store::OpenWithContext(vl::Context(), mirrorPath(), cliutil::WarningWriter());
    ASSERT_TRUE(s) << s.error().message();
    for (const auto& [resourceType, rows] : tables) {
      std::vector<std::string> oldestFirst(rows.rbegin(), rows.rend());
      store::BatchResult stored = (*s)->UpsertBatch(resourceType, oldestFirst);
      ASSERT_FALSE(stored.error) << stored.error.message();
      ASSERT_EQ(stored.stored, static_cast<int>(rows.size())) << resourceType;
    }
  }

  // A configuration file that cannot be parsed: every client fails to load it.
  void breakConfiguration() {
    const std::string path = env_.home.sub("broken.toml");
    test::writeTextFile(path, "base_url = [unclosed\n");
    env_.vars["VELMORA_CONFIG"] = path;
  }

  test::FakeEnv env_;
  testsupport::FakeServer server_;
};

}  // namespace vl::commands::insights
