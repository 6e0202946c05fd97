// Runs commands of the real tree in-process under a fake environment and a
// temporary home, with a fake API server at hand.
#pragma once

#include <gtest/gtest.h>

#include "commands/commands.h"
#include "json/json.h"
#include "support/fake_server.h"
#include "support/root_fixture.h"

namespace vl::commands::account {

class AccountTest : public cli::RootTest {
 protected:
  AccountTest() : RootTest(commands::commandRows()) {}

  std::string home(const std::string& rel) const { return env_.home.sub(rel); }
  std::string mirrorPath() const { return home(".local/share/velmora-il-cli/data.db"); }

  // Runs a command line with fresh output buffers.
  Error runFresh(const cmdline::Args& args) {
    out_.str("");
    err_.str("");
    return run(args);
  }

  // `doctor --json` and `extra`, parsed.
  json::Value doctorReport(const cmdline::Args& extra = {}) {
    cmdline::Args args = {"doctor", "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    Error err = runFresh(args);
    EXPECT_FALSE(err) << err.message();
    Result<json::Value> report = json::parse(out_.str());
    EXPECT_TRUE(report.ok()) << out_.str();
    return report.ok() ? *report : json::Value();
  }

  testsupport::FakeServer server_;
};

// A member's text (a nested value as compact JSON), "<absent>" when missing.
inline std::string member(const json::Value& v, std::string_view key) {
  const json::Value* m = v.find(key);
  if (!m) return "<absent>";
  return m->isString() || m->isNumber() ? std::string(m->text()) : json::write(*m);
}

}  // namespace vl::commands::account
