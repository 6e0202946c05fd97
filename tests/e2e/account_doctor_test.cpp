// doctor through the binary: a fresh machine, a reachable and an unreachable service,
// and the exit codes of the gate.
#include <gtest/gtest.h>

#include "e2e/account_fixture.h"
#include "json/json.h"
#include "support/fake_server.h"

namespace vl {
namespace {

using test::AccountHome;
using test::RunResult;
using testsupport::FakeServer;

// One doctor run: whether the base URL points at the fake server or at an unused port, the
// arguments, and the expected gate outcome.
struct DoctorCase {
  std::string name;
  bool reachable;
  std::vector<std::string> args;
  int exitCode;
  std::string apiLine;  // the API status line of the text, or the api member under --json
  std::string err;
};

void PrintTo(const DoctorCase& c, std::ostream* os) { *os << c.name; }

class DoctorRuns : public ::testing::TestWithParam<DoctorCase> {};

TEST_P(DoctorRuns, ReportAndGate) {
  const DoctorCase& c = GetParam();
  FakeServer server;
  // A default answer for GET / gives the reachability probe a reply.
  server.on("GET", "/", testsupport::FakeResponse{});
  AccountHome h;
  // The unreachable rows point the base URL at a loopback port with nothing listening.
  h.env = {{"VELMORA_BASE_URL",
            c.reachable ? server.url() : "http://127.0.0.1:" + std::to_string(FakeServer::unusedPort())}};
  RunResult r = h.run(c.args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_EQ(r.err, c.err);
  // When --json appears anywhere in the arguments, the report is parsed and only the api member's
  // prefix is checked.
  if (std::find(c.args.begin(), c.args.end(), "--json") != c.args.end()) {
    Result<json::Value> report = json::parse(r.out);
    ASSERT_TRUE(report.ok()) << r.out;
    EXPECT_TRUE(report->find("api")->asString().starts_with(c.apiLine)) << r.out;
  } else {
    // A fresh home has no credentials, so Auth always fails, while Config is ok with no file
    // present.
    EXPECT_TRUE(r.out.starts_with("  OK Config: ok\n  FAIL Auth: not configured\n")) << r.out;
    EXPECT_NE(r.out.find("\n" + c.apiLine), std::string::npos) << r.out;
    // The text report ends with the cache path under the home, marked as the platform default.
    EXPECT_TRUE(r.out.ends_with("    cache: " + h.home.sub(".cache/velmora-il-cli") + " (platform-default)\n"));
  }
  // doctor creates neither the mirror file nor the configuration file.
  EXPECT_FALSE(test::pathExists(h.mirrorFile()));
  EXPECT_FALSE(test::pathExists(h.configFile()));
}

// With the service reachable, "stale" passes on the empty mirror. Offline, "warn", "stale" and
// "error" all exit 1. An unknown gate value exits 1 with the full report still printed.
INSTANTIATE_TEST_SUITE_P(
    Table, DoctorRuns,
    ::testing::Values(
        DoctorCase{"fresh_machine_offline", false, {"doctor"}, 0, "  FAIL API: unreachable: ", ""},
        DoctorCase{"reachable", true, {"doctor", "ignored-argument"}, 0, "  OK API: reachable\n", ""},
        DoctorCase{"reachable_gate_error", true, {"doctor", "--fail-on", "error"}, 0, "  OK API: reachable\n", ""},
        DoctorCase{"reachable_gate_stale_empty_mirror",
                   true,
                   {"doctor", "--fail-on", "stale"},
                   0,
                   "  OK API: reachable\n",
                   ""},
        DoctorCase{"offline_gate_warn",
                   false,
                   {"doctor", "--fail-on", "warn"},
                   1,
                   "  FAIL API: unreachable: ",
                   "Error: doctor: --fail-on=warn triggered\n"},
        DoctorCase{"offline_gate_stale",
                   false,
                   {"doctor", "--fail-on", "stale"},
                   1,
                   "  FAIL API: unreachable: ",
                   "Error: doctor: --fail-on=stale triggered\n"},
        DoctorCase{"offline_json_gate_error",
                   false,
                   {"doctor", "--json", "--fail-on", "error"},
                   1,
                   "unreachable: ",
                   "Error: doctor: --fail-on=error triggered\n"},
        DoctorCase{"unknown_gate_after_the_report",
                   true,
                   {"doctor", "--fail-on", "Warn"},
                   1,
                   "  OK API: reachable\n",
                   "Error: doctor: unknown --fail-on value \"Warn\" (valid: stale, warn, error)\n"}));

}  // namespace
}  // namespace vl
