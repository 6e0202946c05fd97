// The five insight groups at the top level and the offline readers' missing mirror.
#include <gtest/gtest.h>

#include "insights_fixture.h"

namespace vl::commands::insights {
namespace {

// Uses the shared insights fixture unchanged.
class InsightGroups : public InsightsTest {};

// Each group alone exits 0 with help that starts with its subcommand list. With --json, it exits
// 2, writes the error and the valid subcommands as JSON on stdout, and names the command on
// stderr.
TEST_F(InsightGroups, AGroupWithoutASubcommandShowsHelpOrListsItsCommands) {
  struct Case {
    std::string group;
    std::string shortText;
    std::string subcommands;
  };
  const Case cases[] = {
      {"chats", "chats subcommands: broadcast, find", R"(["broadcast","find"])"},
      {"conversations", "conversations subcommands: search", R"(["search"])"},
      {"credits", "credits subcommands: alert, trend", R"(["alert","trend"])"},
      {"handoff", "handoff subcommands: queue", R"(["queue"])"},
      {"interactions", "interactions subcommands: digest", R"(["digest"])"},
  };
  for (const Case& c : cases) {
    Outcome r = run({c.group});
    EXPECT_EQ(r.code, 0) << c.group;
    // rfind at position 0 checks that the output starts with the short text.
    EXPECT_EQ(r.out.rfind(c.shortText + "\n", 0), 0u) << r.out;
    r = run({c.group, "--json"});
    EXPECT_EQ(r.code, 2) << c.group;
    EXPECT_EQ(r.out, R"({"error":"subcommand required","valid_subcommands":)" + c.subcommands + "}\n");
    EXPECT_EQ(r.err, "Error: subcommand required for \"velmora-il-cli " + c.group + "\"\n");
  }
}

// With --db pointing at a path that does not exist, each offline reader exits 0. It prints the
// empty answer only for --json and --agent, and on stderr it names the path and the sync command
// with the resources it needs.
TEST_F(InsightGroups, OfflineReadersWithoutAMirrorHintHowToSyncOne) {
  struct Case {
    std::vector<std::string> command;
    std::string resources;
    std::string empty;
  };
  const Case cases[] = {
      {{"handoff", "queue"}, "chats", "[]"},
      {{"conversations", "search", "x"}, "chats,chat_messages", "[]"},
      {{"interactions", "digest"}, "interactions", "{}"},
  };
  const std::string path = env_.home.sub("no/such/mirror.db");
  for (const Case& c : cases) {
    // The empty answer is written only when JSON is asked for, not because the output is a pipe.
    for (const auto& [mode, out] :
         {std::pair{"--json", c.empty + "\n"}, {"--agent", c.empty + "\n"}, {"--quiet", ""}, {"--plain", ""}}) {
      cmdline::Args args = c.command;
      args.insert(args.end(), {"--db", path, mode});
      Outcome r = run(args);
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.out, out) << c.command[0] << " " << mode;
      EXPECT_EQ(r.err, "no local mirror at " + path + "\nrun: velmora-il-cli sync --resources " + c.resources +
                           " --db " + path + "\n");
    }
    cmdline::Args args = c.command;
    args.push_back("--dry-run");
    EXPECT_EQ(run(args).out.rfind("would ", 0), 0u);
  }
  // Neither the missing path nor the default mirror is created by these runs, dry runs included.
  EXPECT_FALSE(test::pathExists(path));
  EXPECT_FALSE(test::pathExists(mirrorPath()));
}

}  // namespace
}  // namespace vl::commands::insights
