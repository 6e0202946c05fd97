// Children added by name are built when a command line or a listing reaches
// them, and the tree then reads as if it had been built whole at the start.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cmdline/command.h"

namespace vl::cmdline {
namespace {

// One small tree, registered eagerly or lazily from the same constructors: a
// group with a persistent flag and two leaves, a hidden command, a group without
// a run function, and an eager child between the lazy ones.
struct LazyTree {
  bool json = false;
  bool verbose = false;
  std::int64_t limit = 0;
  std::vector<std::string> ran;
  std::map<std::string, int> builds;  // per command name
  std::unique_ptr<Command> root;
  std::ostringstream out;
  std::ostringstream err;

  explicit LazyTree(bool lazy) {
    root = std::make_unique<Command>("prog", "A test program");
    root->version = "1.0.0";
    root->setOut(&out);
    root->setErr(&err);
    root->persistentFlags().boolVar(&json, "json", false, "Output as JSON");
    attach(*root, lazy, "agent", [this, lazy] { return agent(lazy); });
    auto version = std::make_unique<Command>("version", "Print the version");
    version->run = [](Command&, const Args&) { return Error(); };
    root->addCommand(std::move(version));
    attach(*root, lazy, "secret", [this] {
      auto secret = leaf("secret", "Hidden command");
      secret->hidden = true;
      return secret;
    });
    attach(*root, lazy, "plain", [this, lazy] {
      auto plain = counted("plain", "Group without a run function");
      attach(*plain, lazy, "leaf", [this] { return leaf("leaf", "A leaf"); });
      return plain;
    });
  }

  void attach(Command& parent, bool lazy, std::string name, const CommandFactory& make) {
    if (lazy) {
      parent.addLazyCommand(std::move(name), make);
    } else {
      parent.addCommand(make());
    }
  }

  std::unique_ptr<Command> counted(std::string use, std::string shortText) {
    auto cmd = std::make_unique<Command>(std::move(use), std::move(shortText));
    ++builds[std::string(cmd->name())];
    return cmd;
  }

  std::unique_ptr<Command> leaf(std::string use, std::string shortText) {
    auto cmd = counted(std::move(use), std::move(shortText));
    cmd->run = [this](Command& self, const Args&) {
      ran.push_back(self.commandPath());
      return Error();
    };
    return cmd;
  }

  std::unique_ptr<Command> agent(bool lazy) {
    auto group = leaf("agent", "Manage agents");
    group->persistentFlags().boolVar(&verbose, "verbose", false, "Say more");
    attach(*group, lazy, "get", [this] {
      auto get = leaf("get <id>", "Get one agent");
      get->localFlags().intVar(&limit, "limit", 10, "Page size");
      return get;
    });
    attach(*group, lazy, "create", [this] { return leaf("create", "Create an agent"); });
    return group;
  }

  std::string run(const Args& argv) {
    out.str("");
    if (Error e = root->execute(argv)) return "error: " + e.message();
    return out.str();
  }
};

std::vector<std::string> namesOf(const std::vector<std::unique_ptr<Command>>& children) {
  std::vector<std::string> names;
  for (const auto& child : children) names.emplace_back(child->name());
  return names;
}

TEST(LazyTree, ListingsHelpAndCompletionMatchAnEagerTree) {
  const std::vector<Args> commandLines = {
      {"--help"},
      {"agent", "--help"},
      {"agent", "get", "--help"},
      {"plain"},
      {"help", "plain", "leaf"},
      {"completion", "bash"},
      {"completion", "zsh"},
      {"completion", "fish"},
  };
  for (const Args& line : commandLines) {
    LazyTree eager(false), lazy(true);
    EXPECT_EQ(lazy.run(line), eager.run(line)) << line[0] << " " << line.back();
  }
  LazyTree eager(false), lazy(true);
  EXPECT_EQ(namesOf(lazy.root->children()), namesOf(eager.root->children()));
  EXPECT_EQ(namesOf(lazy.root->children()), (std::vector<std::string>{"agent", "version", "secret", "plain"}));
}

TEST(LazyTree, BuildsOnlyTheCommandsTheWordsName) {
  LazyTree tree(true);
  EXPECT_EQ(tree.run({"--version"}), "prog version 1.0.0\n");
  EXPECT_TRUE(tree.builds.empty());

  EXPECT_EQ(tree.run({"agent", "get", "7", "--limit", "3", "--verbose", "--json"}), "");
  EXPECT_EQ(tree.ran, (std::vector<std::string>{"prog agent get"}));
  EXPECT_EQ(tree.builds, (std::map<std::string, int>{{"agent", 1}, {"get", 1}}));
  // Flags of the root and of the lazily built group reach the lazily built leaf.
  EXPECT_EQ(tree.limit, 3);
  EXPECT_TRUE(tree.verbose);
  EXPECT_TRUE(tree.json);
  std::vector<std::string> inherited;
  for (const Flag* flag : tree.root->findChild("agent")->findChild("get")->inheritedFlags()) {
    inherited.emplace_back(flag->name());
  }
  EXPECT_EQ(inherited, (std::vector<std::string>{"json", "verbose"}));
}

TEST(LazyTree, ACommandReachedTwiceIsBuiltOnce) {
  LazyTree tree(true);
  Command* agent = tree.root->findChild("agent");
  ASSERT_NE(agent, nullptr);
  EXPECT_EQ(tree.root->findChild("agent"), agent);
  EXPECT_EQ(agent->parent(), tree.root.get());
  EXPECT_EQ(tree.root->findChild("missing"), nullptr);

  EXPECT_EQ(tree.run({"agent", "create"}), "");
  EXPECT_EQ(tree.run({"agent", "create"}), "");
  // Listing the root builds its children; `plain` has no run function, so
  // whether it is listed depends on its leaf. `agent get` is not needed.
  EXPECT_NE(tree.run({"--help"}), "");
  EXPECT_EQ(tree.ran, (std::vector<std::string>{"prog agent create", "prog agent create"}));
  EXPECT_EQ(tree.builds,
            (std::map<std::string, int>{{"agent", 1}, {"create", 1}, {"secret", 1}, {"plain", 1}, {"leaf", 1}}));
  EXPECT_EQ(tree.root->findChild("agent"), agent);
  EXPECT_EQ(tree.root->children().front().get(), agent);
}

// A group's handler lists the names of its available children; those added with
// their availability stay unbuilt, the others are built to tell.
TEST(LazyTree, AvailableNamesBuildOnlyTheChildrenThatMustTell) {
  LazyTree tree(true);
  Command group("group");
  group.addCommand(tree.leaf("eager", "Built at once"));
  group.addLazyCommand(
      "listed", [&tree] { return tree.leaf("listed", "Available"); }, true);
  group.addLazyCommand(
      "unlisted",
      [&tree] {
        auto hidden = tree.leaf("unlisted", "Hidden, as its registration says");
        hidden->hidden = true;
        return hidden;
      },
      false);
  group.addLazyCommand("asks", [&tree] { return tree.leaf("asks", "Tells when built"); });
  group.addLazyCommand("hides", [&tree] {
    auto hidden = tree.leaf("hides", "Hidden, as it tells when built");
    hidden->hidden = true;
    return hidden;
  });
  EXPECT_EQ(group.availableChildNames(), (std::vector<std::string>{"eager", "listed", "asks"}));
  EXPECT_EQ(tree.builds, (std::map<std::string, int>{{"eager", 1}, {"asks", 1}, {"hides", 1}}));
}

}  // namespace
}  // namespace vl::cmdline
