// The account commands in a home they may not change and with files they may not
// read: the failing ones name the file and the reason, the others carry on, and no
// file is changed or left behind. A test run as root runs the program as an
// unprivileged user, so the file modes bind it.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "e2e/account_fixture.h"
#include "support/fake_server.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::AccountHome;
using test::RunResult;

struct Expected {
  std::vector<std::string> args;
  int exitCode;
  std::string err;       // the start of standard error; "{home}" is the home directory
  std::string out = "";  // a part of the output, when not empty
};

class LockedHome : public ::testing::Test {
 protected:
  // A stored token, a profile and a note, made by the program itself.
  LockedHome() {
    h.unprivileged = true;
    h.env = {{"VELMORA_BASE_URL", "http://127.0.0.1:" + std::to_string(testsupport::FakeServer::unusedPort())}};
    handOver();
    for (const std::vector<std::string>& args : {std::vector<std::string>{"auth", "set-token", "stored-secret-1"},
                                                 {"profile", "save", "a", "--json"},
                                                 {"feedback", "first", "note"}}) {
      EXPECT_EQ(h.run(args).exitCode, 0);
    }
    before_ = snapshot();
  }
  // Open again, so that the temporary home can be removed.
  ~LockedHome() override { setModes(0700, 0600); }

  // The home and everything in it belongs to the user the program runs as.
  void handOver() { ASSERT_TRUE(test::handOverTree(h.home.path())); }

  void setModes(mode_t dirs, mode_t files) {
    std::vector<fs::path> all = {h.home.path()};
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(h.home.path())) all.push_back(e.path());
    for (const fs::path& p : all) ::chmod(p.c_str(), fs::is_directory(p) ? dirs : files);
  }

  // Every file of the home with its contents.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(h.home.path())) {
      if (e.is_regular_file()) files[e.path().string()] = test::readTextFile(e.path().string());
    }
    return files;
  }

  void expectRuns(const std::vector<Expected>& runs) {
    for (const Expected& c : runs) {
      SCOPED_TRACE(fmt::format("{}", fmt::join(c.args, " ")));
      RunResult r = h.run(c.args);
      EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
      EXPECT_TRUE(r.err.starts_with(h.expand(c.err))) << r.err;
      EXPECT_NE(r.out.find(h.expand(c.out)), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("stored-secret-1"), std::string::npos);
    }
  }

  AccountHome h;
  std::map<std::string, std::string> before_;
};

const std::string kData = "{home}/.local/share/velmora-il-cli";
const std::string kConfigDir = "{home}/.config/velmora-il-cli";

TEST_F(LockedHome, ReadOnlyHomeRefusesChangesAndStillReads) {
  setModes(0500, 0400);
  if (::geteuid() != 0 && ::access(h.home.path().c_str(), W_OK) == 0) GTEST_SKIP() << "modes do not bind this user";
  expectRuns({
      {{"auth", "status"}, 0, "", "  Source: config\n"},
      {{"auth", "set-token", "new-secret-1"},
       10,
       "Error: saving token: creating temporary private file: open " + kData + "/.credentials.toml."},
      {{"auth", "logout"},
       10,
       "Error: clearing tokens: removing credentials: remove " + kData + "/credentials.toml: permission denied\n"},
      {{"profile", "list"}, 0, "", "NAME  FIELDS  DESCRIPTION\na     1       \n"},
      {{"profile", "save", "b", "--csv"},
       1,
       "Error: writing profiles: creating temporary private file: open " + kConfigDir + "/.profiles.json."},
      {{"profile", "delete", "a", "--yes"}, 1, "Error: writing profiles: "},
      {{"version", "--profile", "a"}, 0, ""},
      {{"feedback", "second"},
       1,
       "Error: opening feedback ledger: open " + kData + "/feedback.jsonl: permission denied\n"},
      {{"feedback", "list"}, 0, "", "\"text\": \"first note\""},
      {{"doctor", "--json"}, 0, "", "\"auth\": \"configured\""},
      {{"agent-context"}, 0, "", "\"available_profiles\":[\"a\"]"},
  });
  setModes(0700, 0600);
  EXPECT_EQ(snapshot(), before_);
}

TEST_F(LockedHome, UnreadableFilesAreNamedWithTheReason) {
  struct Case {
    std::string file;
    std::vector<Expected> runs;
  };
  const std::string configDenied = "Error: open " + kConfigDir + "/config.toml: permission denied\n";
  const Case cases[] = {
      {kConfigDir + "/config.toml",
       {Expected{{"auth", "status"}, 10, configDenied},
        Expected{{"auth", "set-token", "new-secret-1"}, 10, configDenied},
        Expected{{"auth", "logout"}, 10, configDenied},
        Expected{{"doctor", "--json"},
                 0,
                 "",
                 "\"config\": \"error: open " + kConfigDir + "/config.toml: permission denied\""}}},
      {kData + "/credentials.toml",
       {Expected{{"auth", "status"}, 4, "warning: credentials read failed for " + kData + "/credentials.toml: open "},
        Expected{{"doctor", "--json"}, 0, "warning: credentials read failed", "\"auth\": \"not configured\""}}},
      {kConfigDir + "/profiles.json",
       {Expected{{"profile", "list"},
                 1,
                 "Error: reading profiles: open " + kConfigDir + "/profiles.json: permission denied\n"},
        Expected{{"profile", "save", "b", "--csv"}, 1, "Error: reading profiles: "},
        Expected{{"version", "--profile", "a"}, 1, "Error: reading profiles: "},
        Expected{{"agent-context"}, 0, "", "\"available_profiles\":[]"}}},
      {kData + "/feedback.jsonl",
       {Expected{{"feedback", "list"}, 1, "Error: open " + kData + "/feedback.jsonl: permission denied\n"},
        Expected{{"feedback", "second"}, 1, "Error: opening feedback ledger: open " + kData + "/feedback.jsonl: "}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = h.expand(c.file);
    ::chmod(file.c_str(), 0);
    if (::geteuid() != 0 && ::access(file.c_str(), R_OK) == 0) GTEST_SKIP() << "modes do not bind this user";
    expectRuns(c.runs);
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(snapshot(), before_);
  }
}

}  // namespace
}  // namespace vl
