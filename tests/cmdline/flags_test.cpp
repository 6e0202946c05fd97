/*
 * Tests flags through the shared command tree and bare FlagSets. Flags report a type name and text
 * for their default and current value. setFromText and set both parse, but only set marks a flag
 * changed. Lookup and visiting walk from a command up through its ancestors, with nearer flags
 * shadowing farther ones. ArgRule checks the count of positional arguments and reports it in
 * errors.
 */
#include "cmdline/flags.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace vl::cmdline {
namespace {

using testing::Tree;

TEST(Flags, DefaultsAndValuesAsText) {
  Tree tree;
  Command& get = tree.command({"agent", "get"});
  struct Case {
    std::string name;
    std::string_view type;
    std::string_view defaultText;
  };
  // The 60 s timeout default prints as "1m0s", and empty slices print as "[]".
  const Case cases[] = {
      {"json", "bool", "false"},       {"timeout", "duration", "1m0s"}, {"name", "string", ""},
      {"count", "int", "0"},           {"rate", "float64", "0"},        {"tags", "stringSlice", "[]"},
      {"header", "stringArray", "[]"}, {"limit", "int", "10"},
  };
  for (const Case& c : cases) {
    Flag* flag = get.lookupFlag(c.name);
    ASSERT_NE(flag, nullptr) << c.name;
    EXPECT_EQ(flag->typeName(), c.type);
    EXPECT_EQ(flag->defaultText(), c.defaultText);
    // Before anything is set, the current text equals the default text.
    EXPECT_EQ(flag->valueText(), c.defaultText);
    EXPECT_FALSE(flag->changed());
  }
  EXPECT_EQ(tree.timeout, std::chrono::seconds(60));
  EXPECT_EQ(tree.limit, 10);
}

TEST(Flags, SetFromTextParsesWithoutMarkingChanged) {
  Tree tree;
  Flag* timeout = tree.root->lookupFlag("timeout");
  ASSERT_FALSE(timeout->setFromText("90s"));
  EXPECT_EQ(tree.timeout, std::chrono::seconds(90));
  EXPECT_EQ(timeout->valueText(), "1m30s");
  EXPECT_FALSE(timeout->changed());
  // A failed parse returns an error and leaves the bound value unchanged.
  EXPECT_EQ(timeout->setFromText("soon").message(), R"(time: invalid duration "soon")");
  EXPECT_EQ(tree.timeout, std::chrono::seconds(90));
  ASSERT_FALSE(timeout->set("1s"));
  EXPECT_TRUE(timeout->changed());
}

// The first setFromText drops the default; each later one appends. "a,b" splits at the comma, and
// an empty text clears the slice.
TEST(Flags, SlicesReplaceTheDefaultOnceThenAppend) {
  std::vector<std::string> tags;
  FlagSet set;
  Flag& flag = set.stringSliceVar(&tags, "tags", {"default"}, "");
  EXPECT_EQ(flag.defaultText(), "[default]");
  ASSERT_FALSE(flag.setFromText("a,b"));
  ASSERT_FALSE(flag.setFromText("c"));
  EXPECT_EQ(tags, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(flag.valueText(), "[a,b,c]");
  std::vector<std::string> empty{"x"};
  Flag& cleared = set.stringSliceVar(&empty, "cleared", {"x"}, "");
  ASSERT_FALSE(cleared.setFromText(""));
  EXPECT_TRUE(empty.empty());
}

TEST(Flags, OwnedStorageWithoutABoundVariable) {
  FlagSet set;
  Flag& all = set.boolVar(nullptr, "all", true, "");
  Flag& kind = set.stringVar(nullptr, "kind", "bot", "");
  EXPECT_TRUE(all.boolValue());
  ASSERT_FALSE(kind.set("human"));
  EXPECT_EQ(kind.stringValue(), "human");
  EXPECT_EQ(kind.defaultText(), "bot");
  EXPECT_EQ(set.lookup("kind"), &kind);
  EXPECT_EQ(set.lookup("nope"), nullptr);
}

TEST(Flags, LookupPrefersOwnFlagsThenTheNearestAncestor) {
  Tree tree;
  Command& agent = tree.command({"agent"});
  Command& get = tree.command({"agent", "get"});
  bool shadow = false;
  // A persistent flag on agent shadows the root's "json" for every command below agent.
  Flag& agentJson = agent.persistentFlags().boolVar(&shadow, "json", false, "group's own");
  EXPECT_EQ(get.lookupFlag("json"), &agentJson);
  // Local flags of a child are never visible from the root.
  EXPECT_EQ(tree.root->lookupFlag("limit"), nullptr);
  EXPECT_NE(get.lookupFlag("limit"), nullptr);
  // The shadowed root flag is not listed again.
  int jsonCount = 0;
  get.visitFlags([&](Flag& f) { jsonCount += f.name() == "json"; });
  EXPECT_EQ(jsonCount, 1);
}

TEST(Flags, VisitsOwnAndInheritedInNameOrderAndCountsChanged) {
  Tree tree;
  ASSERT_FALSE(tree.execute({"--json", "agent", "get", "--limit", "5", "--timeout=1s"}));
  Command& get = tree.command({"agent", "get"});
  std::vector<std::string> names;
  get.visitFlags([&](Flag& f) { names.emplace_back(f.name()); });
  // Visiting includes hidden flags and lists own and inherited flags together in name order.
  EXPECT_EQ(names, (std::vector<std::string>{"all", "count", "header", "json", "limit", "name", "output", "rate",
                                             "secret-switch", "tags", "timeout"}));
  // Three flags were given on the command line: --json, --limit and --timeout.
  EXPECT_EQ(get.changedFlagCount(), 3);
  std::vector<std::string> own;
  for (const Flag* f : get.ownFlags()) own.emplace_back(f->name());
  EXPECT_EQ(own, (std::vector<std::string>{"all", "limit", "output"}));
  std::vector<std::string> inherited;
  for (const Flag* f : get.inheritedFlags()) inherited.emplace_back(f->name());
  EXPECT_EQ(inherited,
            (std::vector<std::string>{"count", "header", "json", "name", "rate", "secret-switch", "tags", "timeout"}));
}

TEST(ArgRule, ExactCount) {
  ArgRule one = ArgRule::exactly(1);
  EXPECT_FALSE(one.acceptsZero());
  EXPECT_TRUE(ArgRule::exactly(0).acceptsZero());
  EXPECT_FALSE(one.check({"a"}));
  EXPECT_EQ(one.check({}).message(), "accepts 1 arg(s), received 0");
}

TEST(ArgRule, AtMost) {
  ArgRule upToOne = ArgRule::atMost(1);
  EXPECT_TRUE(upToOne.acceptsZero());
  EXPECT_FALSE(upToOne.check({}));
  EXPECT_FALSE(upToOne.check({"a"}));
  EXPECT_EQ(upToOne.check({"a", "b"}).message(), "accepts at most 1 arg(s), received 2");
}

}  // namespace
}  // namespace vl::cmdline
