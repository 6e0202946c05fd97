// The capability index, its scorer and the which command.
#include "commands/account/which.h"

#include <gtest/gtest.h>

#include "cli/errors.h"
#include "cli/terminal_fixture.h"
#include "commands/account/account_fixture.h"

namespace vl::commands::account {
namespace {

// Ranks the real capability index and keeps only (command, score) pairs, so expectations stay
// short.
std::vector<std::pair<std::string, int>> ranked(std::string_view query, int64_t limit = 3) {
  std::vector<std::pair<std::string, int>> out;
  for (const whichMatch& m : rankWhich(whichIndex(commandRows()), query, limit))
    out.emplace_back(m.Entry.Command, m.Score);
  return out;
}

// Results are sorted by score, highest first, and zero scores are dropped: "credits" returns two
// entries under a limit of 3, and "stale tickets" returns none. Query words are trimmed and
// matched regardless of case. A limit of 0 returns the same three entries as a limit of 3.
TEST(WhichRank, ScoresAndOrder) {
  using R = std::vector<std::pair<std::string, int>>;
  struct Case {
    std::string query;
    int64_t limit;
    R expected;
  };
  const Case cases[] = {
      {"credits", 3, R{{"credits trend", 8}, {"credits alert", 6}}},
      {"agent", 3, R{{"agent diff", 8}, {"agent audit", 8}, {"agent health", 8}}},
      {"agent", 0, R{{"agent diff", 8}, {"agent audit", 8}, {"agent health", 8}}},
      {"agent", 10,
       R{{"agent diff", 8},
         {"agent audit", 8},
         {"agent health", 8},
         {"agent bulk-set-model", 7},
         {"agent set-alerts", 7},
         {"interactions digest", 3},
         {"credits trend", 2},
         {"chats find", 2}}},
      {"handoff", 3, R{{"handoff queue", 6}, {"interactions digest", 2}, {"agent health", 2}}},
      {"  Search   Messages ", 3, R{{"conversations search", 3}}},
      {"agent agent", 1, R{{"agent diff", 7}}},  // 3 + 3 for the repeated token, 1 for the group
      {"stale tickets", 3, R{}},
  };
  for (const Case& c : cases) EXPECT_EQ(ranked(c.query, c.limit), c.expected) << c.query << " / " << c.limit;
  // A blank query lists the whole index, whatever the limit.
  EXPECT_EQ(ranked("   ", 1).size(), whichIndex(commandRows()).size());
  // With an empty query every entry scores 0, so the listing is not driven by scoring.
  for (const auto& [command, score] : ranked("")) EXPECT_EQ(score, 0) << command;
}

// The index describes the insight commands with the sentences of the root's help:
// every highlight, in the help's order, and nothing else.
TEST_F(AccountTest, WhichIndexMatchesTheHelpHighlights) {
  // Each highlight in the root's long help reads "  • command   description". The command is the
  // text between the bullet and the first run of three spaces.
  const std::vector<whichEntry> index = whichIndex(commandRows());
  std::vector<std::string_view> highlighted, indexed;
  const std::string_view help = root_->longText;
  for (size_t at = help.find("  • "); at != std::string_view::npos; at = help.find("  • ", at + 1)) {
    const size_t start = at + std::string_view("  • ").size();
    highlighted.push_back(help.substr(start, help.find("   ", start) - start));
  }
  for (const whichEntry& e : index) indexed.push_back(e.Command);
  EXPECT_EQ(indexed, highlighted);
  for (const whichEntry& e : index) {
    // Each entry's command and description must appear together as one highlight line. The
    // why-text must start with "Pick this ".
    EXPECT_NE(root_->longText.find(fmt::format("  • {}   {}\n", e.Command, e.Description)), std::string::npos)
        << e.Command;
    EXPECT_FALSE(e.Group.empty());
    EXPECT_TRUE(e.WhyItMatters.starts_with("Pick this ")) << e.Command;
    // ... and every one of them is a command of the tree.
    const cmdline::Command* cmd = root_.get();
    // The command path is walked word by word through findChild. A missing word leaves cmd null,
    // which fails the check below.
    for (size_t start = 0; cmd && start < e.Command.size();) {
      const size_t blank = std::min(e.Command.find(' ', start), e.Command.size());
      cmd = cmd->findChild(e.Command.substr(start, blank - start));
      start = blank + 1;
    }
    EXPECT_TRUE(cmd && cmd->runnable() && !cmd->hidden) << e.Command;
  }
}

// The fixture's flags ask for JSON until the test clears asJSON. "credits alert" matches two
// entries. "--limit 1" without a query lists the whole index. A query with no match still exits 0
// in JSON, with an empty array.
TEST_F(AccountTest, WhichOutputAndExitCodes) {
  struct Case {
    cmdline::Args args;
    int exitCode;
    std::string outPrefix;
    size_t matches;  // in the JSON answer
  };
  const Case cases[] = {
      {{"which", "credits", "alert"},
       0,
       "{\n  \"matches\": [\n    {\n      \"entry\": {\n        \"command\": \"credits alert\",",
       2},
      {{"which", "--limit", "1"}, 0, "{\n  \"matches\": [\n", whichIndex(commandRows()).size()},
      {{"which", "stale", "tickets", "--json"}, 0, "{\n  \"matches\": []\n}\n", 0},
  };
  for (const Case& c : cases) {
    Error err = runFresh(c.args);
    EXPECT_EQ(cli::exitCodeOf(err), c.exitCode) << err.message();
    EXPECT_TRUE(out_.str().starts_with(c.outPrefix)) << out_.str();
    Result<json::Value> answer = json::parse(out_.str());
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer->find("matches")->items().size(), c.matches);
  }
  // Without --json a query that matches nothing fails, and prints nothing, even on a pipe.
  flags_.asJSON = false;
  Error err = runFresh({"which", "stale", "tickets"});
  EXPECT_EQ(err.message(), "no match for \"stale tickets\"; try 'velmora-il-cli --help' for the full command list");
  // A query with no match gives exit code 2, while doctor's gate errors give 1.
  EXPECT_EQ(cli::exitCodeOf(err), 2);
  EXPECT_EQ(out_.str(), "");
}

// Output goes to the pty, and which prints an aligned table. The COMMAND column is 26 wide, the
// SCORE column 10, and the description is not padded.
TEST_F(AccountTest, WhichTableAtATerminal) {
  cli::Pty pty;
  ASSERT_TRUE(pty.ok());
  cli::FdStream terminal(pty.terminalFd());
  root_->setOut(&terminal);
  ASSERT_FALSE(run({"which", "handoff"}));
  EXPECT_EQ(terminal.text(),
            "COMMAND                   SCORE     DESCRIPTION\n"
            "handoff queue             6         List conversations the bot escalated to a human, oldest-first, with "
            "wait time and last message.\n"
            "interactions digest       2         Per-agent interaction counts, status breakdown, average duration and "
            "handoff rate over a window.\n"
            "agent health              2         One row per agent: active flag, channel count, open handoffs, last "
            "interaction, training count, period credit spend.\n");
}

}  // namespace
}  // namespace vl::commands::account
