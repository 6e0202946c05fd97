/*
 * Tests the help text, the availability rules and the tree accessors on the shared fixture. Help
 * output has fixed sections: description, usage, examples, commands and flags, with aligned
 * columns. Which commands are listed follows isAvailable, which depends on hidden and deprecated
 * marks and on whether a command or one of its children can run.
 */
#include <gtest/gtest.h>

#include "fixture.h"

namespace vl::cmdline {
namespace {

using testing::Tree;

// --help succeeds and writes to the tree's out stream.
TEST(Help, RootListsAvailableCommandsSortedAndHidesTheRest) {
  Tree tree;
  ASSERT_FALSE(tree.execute({"--help"}));
  const std::string help = tree.out.str();
  EXPECT_TRUE(help.starts_with("A test program\n\nUsage:\n  prog [command]\n"));
  std::size_t commands = help.find("Available Commands:\n");
  ASSERT_NE(commands, std::string::npos);
  EXPECT_NE(help.find("Available Commands:\n"
                      "  agent       Manage agents\n"
                      "  completion  Generate the autocompletion script for the specified shell\n"
                      "  help        Help about any command\n"
                      "  plain       Group without a run function\n"
                      "  set-token   Save a token\n\n"),
            std::string::npos);
  // Neither the hidden command nor the deprecated command appears anywhere in the root's help.
  EXPECT_EQ(help.find("secret"), std::string::npos);
  EXPECT_EQ(help.find("old"), std::string::npos);
  // Flag names are padded so that descriptions start in one column, and defaults are appended in
  // parentheses.
  EXPECT_NE(help.find("      --timeout duration     Request timeout (default 1m0s)\n"), std::string::npos);
  EXPECT_NE(help.find("      --json                 Output as JSON\n"), std::string::npos);
  EXPECT_NE(help.find("  -h, --help                 help for prog\n"), std::string::npos);
  EXPECT_NE(help.find("      --version              version for prog\n"), std::string::npos);
  // Flags are listed by name, so --count comes before --header.
  EXPECT_LT(help.find("--count"), help.find("--header"));
  EXPECT_TRUE(help.ends_with("Use \"prog [command] --help\" for more information about a command.\n"));
}

TEST(Help, LeafShowsUseLineExamplesAndGlobalFlags) {
  Tree tree;
  ASSERT_FALSE(tree.execute({"agent", "get", "--help"}));
  const std::string help = tree.out.str();
  EXPECT_TRUE(
      help.starts_with("Get one agent\n\nUsage:\n  prog agent get <id> [flags]\n\n"
                       "Examples:\n  prog agent get 42\n\nFlags:\n"));
  // This column is narrower than the root's because the widest local flag is shorter.
  EXPECT_NE(help.find("      --limit int       Page size (default 10)\n"), std::string::npos);
  EXPECT_NE(help.find("  -o, --output string   Output file\n"), std::string::npos);
  std::size_t global = help.find("Global Flags:\n");
  ASSERT_NE(global, std::string::npos);
  EXPECT_GT(help.find("--timeout"), global);
  // --version is offered only on the root, and the hidden flag is shown nowhere.
  EXPECT_EQ(help.find("--version"), std::string::npos);
  EXPECT_EQ(help.find("secret-switch"), std::string::npos);
  EXPECT_EQ(help.find("Available Commands"), std::string::npos);
}

TEST(Help, LongTextWinsOverShort) {
  Tree tree;
  // The long text replaces the short text at the top of help and is printed as given.
  tree.command({"agent"}).longText = "All about agents.\n\n";
  EXPECT_TRUE(tree.command({"agent"}).helpText().starts_with("All about agents.\n\nUsage:\n"));
}

TEST(Availability, FollowsHiddenDeprecatedAndRunnableChildren) {
  Tree tree;
  // Adds the help and completion commands, which the bare fixture lacks.
  tree.root->addDefaultCommands();
  EXPECT_TRUE(tree.command({"agent"}).isAvailable());
  EXPECT_FALSE(tree.command({"secret"}).isAvailable());
  EXPECT_FALSE(tree.command({"old"}).isAvailable());
  EXPECT_FALSE(tree.command({"help"}).isAvailable());
  EXPECT_TRUE(tree.command({"completion"}).isAvailable());
  // plain has no run function of its own, so its availability comes from its leaf; hiding the leaf
  // removes it.
  EXPECT_TRUE(tree.command({"plain"}).isAvailable());  // through its runnable leaf
  tree.command({"plain", "leaf"}).hidden = true;
  EXPECT_FALSE(tree.command({"plain"}).isAvailable());
}

TEST(Tree, ChildrenKeepRegistrationOrderAndSortOnRequest) {
  Tree tree;
  std::vector<std::string> registered;
  for (const auto& child : tree.root->children()) registered.emplace_back(child->name());
  // children() keeps the order of addCommand calls; sortedChildren orders by name.
  EXPECT_EQ(registered, (std::vector<std::string>{"agent", "secret", "old", "set-token", "plain"}));
  std::vector<std::string> sorted;
  for (const Command* child : tree.root->sortedChildren()) sorted.emplace_back(child->name());
  EXPECT_EQ(sorted, (std::vector<std::string>{"agent", "old", "plain", "secret", "set-token"}));
  EXPECT_EQ(tree.command({"agent", "get"}).commandPath(), "prog agent get");
  EXPECT_EQ(tree.command({"agent", "get"}).name(), "get");
  // root() reaches the top command from any depth.
  EXPECT_EQ(&tree.command({"agent", "get"}).root(), tree.root.get());
}

}  // namespace
}  // namespace vl::cmdline
