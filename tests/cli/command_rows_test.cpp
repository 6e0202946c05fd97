/*
 * Tests registerCommandRows and newRootCmd with a fixed table of rows. Each row's factory counts
 * its calls, so the tests can see when commands are built. The tests also check where each row
 * lands, the group created for "credits", and the highlights in the root help.
 */
#include "cli/command_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/root.h"

namespace vl::cli {
namespace {

// Counts factory calls; each test that checks it resets it first.
int built = 0;

// One factory per name: the template argument points at a char array with static storage, giving
// the built command that name.
template <const char* Use>
std::unique_ptr<cmdline::Command> make(rootFlags&) {
  ++built;
  auto cmd = std::make_unique<cmdline::Command>(std::string(Use), "made by its row");
  cmd->run = [](cmdline::Command&, const cmdline::Args&) { return Error(); };
  return cmd;
}

constexpr char kTools[] = "tools", kZip[] = "zip", kAdd[] = "add", kTrend[] = "trend", kAlert[] = "alert";

// A command with rows below it, a group made of its rows, and a name that only
// begins like another ("tools-extra" is not below "tools").
constexpr CommandRow kRows[] = {
    {"tools", make<kTools>},     {"credits"},
    {"tools-extra", make<kZip>}, {"credits trend", make<kTrend>, "Trend."},
    {"tools zip", make<kZip>},   {"credits alert", make<kAlert>, "Alert."},
    {"tools add", make<kAdd>},
};

std::vector<std::string> childNames(const cmdline::Command& cmd) {
  std::vector<std::string> names;
  for (const auto& child : cmd.children()) names.emplace_back(child->name());
  return names;
}

TEST(CommandRows, EachRowLandsBelowItsFirstWordInNameOrder) {
  built = 0;
  rootFlags flags;
  cmdline::Command root("root");
  registerCommandRows(root, flags, kRows);
  // Registration only records the rows; looking up "credits" builds its two children.
  EXPECT_EQ(built, 0) << "nothing is built before it is reached";
  const cmdline::Command* credits = root.findChild("credits");
  ASSERT_NE(credits, nullptr);
  EXPECT_EQ(built, 2);
  // Children are listed in name order, not row order.
  EXPECT_EQ(childNames(*credits), (std::vector<std::string>{"alert", "trend"}));
  EXPECT_EQ(std::string_view(credits->shortText), "credits subcommands: alert, trend");
  // The group made for "credits" gets a short text listing its children and a read-only
  // annotation.
  EXPECT_EQ(credits->annotations.find("mcp:read-only")->second, "true");
  // "tools-extra" lands at the root, not below "tools", and shows the name given by its factory.
  EXPECT_EQ(childNames(root), (std::vector<std::string>{"tools", "credits", "zip"}));
  EXPECT_EQ(childNames(*root.findChild("tools")), (std::vector<std::string>{"add", "zip"}));
}

TEST(CommandRows, TheRootHelpListsTheHighlightsInRowOrder) {
  rootFlags flags;
  std::unique_ptr<cmdline::Command> root = newRootCmd(flags, kRows);
  const std::string_view help = root->longText;
  // Highlight lines appear in row order, and rows without a sentence are left out.
  const size_t trend = help.find("  \u2022 credits trend   Trend.\n");
  const size_t alert = help.find("  \u2022 credits alert   Alert.\n");
  ASSERT_NE(trend, std::string_view::npos) << help;
  EXPECT_LT(trend, alert);
  EXPECT_EQ(help.find("tools"), std::string_view::npos) << "a row without a sentence is not highlighted";
  // flags.commands refers to the same array that was passed in.
  EXPECT_EQ(flags.commands.data(), kRows);
}

}  // namespace
}  // namespace vl::cli
