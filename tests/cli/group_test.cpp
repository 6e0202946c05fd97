/*
 * Tests the run function parentNoSubcommandRunE gives a group invoked without a usable subcommand.
 * With --json it writes an error object listing the subcommands that are neither hidden nor
 * deprecated and fails with a usage error, exit code 2. Without --json it prints the group's help
 * and succeeds.
 */
#include "cli/group.h"

#include <gtest/gtest.h>

#include "cli/errors.h"
#include "support/root_fixture.h"

namespace vl::cli {
namespace {

using cmdline::Command;

class GroupTest : public RootTest {
 protected:
  // Builds a hidden group holding visible, hidden and deprecated leaves, a group whose only child
  // is hidden, and a nested group without a run function.
  GroupTest() {
    auto group = std::make_unique<Command>("things", "Manage things");
    group->hidden = true;
    group->run = parentNoSubcommandRunE(&flags_);
    auto leaf = [](std::string use) {
      auto cmd = std::make_unique<Command>(std::move(use), "A leaf");
      cmd->run = [](Command&, const cmdline::Args&) { return Error(); };
      return cmd;
    };
    group->addCommand(leaf("list"));
    group->addCommand(leaf("get <id>"));
    group->addCommand(leaf("secret")).hidden = true;
    group->addCommand(leaf("old")).deprecated = "use get";
    auto empty = std::make_unique<Command>("empty");  // holds nothing available
    empty->run = parentNoSubcommandRunE(&flags_);
    empty->addCommand(leaf("inner")).hidden = true;
    group->addCommand(std::move(empty));
    auto nested = std::make_unique<Command>("a-nested");
    nested->addCommand(leaf("x"));
    group->addCommand(std::move(nested));
    root_->addCommand(std::move(group));
  }
};

TEST_F(GroupTest, JSONListsAvailableSubcommandsAndFailsWithUsage) {
  for (const cmdline::Args& args : {cmdline::Args{"things", "--json"}, cmdline::Args{"--json", "things", "nope"}}) {
    out_.str("");
    Error err = run(args);
    // Names are sorted and cut to the use line's first word, so "get <id>" lists as get; an
    // unknown word after the group gives the same answer.
    EXPECT_EQ(out_.str(),
              "{\"error\":\"subcommand required\",\"valid_subcommands\":[\"a-nested\",\"empty\",\"get\",\"list\"]}\n");
    EXPECT_EQ(err.message(), "subcommand required for \"velmora-il-cli things\"");
    EXPECT_EQ(exitCodeOf(err), 2);
  }
}

// A group with nothing available still writes an empty array.
TEST_F(GroupTest, EmptyListIsAnArray) {
  Error err = run({"things", "empty", "--json"});
  EXPECT_EQ(out_.str(), "{\"error\":\"subcommand required\",\"valid_subcommands\":[]}\n");
  EXPECT_EQ(err.message(), "subcommand required for \"velmora-il-cli things empty\"");
}

TEST_F(GroupTest, WithoutJSONPrintsHelp) {
  Error err = run({"things"});
  EXPECT_TRUE(err.ok());
  EXPECT_EQ(out_.str(), root_->findChild("things")->helpText());
  EXPECT_NE(out_.str().find("list"), std::string::npos);
}

}  // namespace
}  // namespace vl::cli
