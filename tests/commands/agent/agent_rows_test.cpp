// Every agent command against its row and against the rules all generated
// commands share: use lines, examples, annotations, flag names, kinds and texts,
// group descriptions and the order of registration.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "commands/agent/agent_rows.h"
#include "commands/commands.h"
#include "support/leaf_checks.h"
#include "support/root_fixture.h"
#include "support/row_naming.h"

namespace vl::commands::agent {
namespace {

// The agent's row, then its sub-groups in registration order.
std::vector<const cli::GroupRow*> agentGroupRows() {
  // The top row comes first so that callers can recognise it by address, as the loops below do.
  std::vector<const cli::GroupRow*> rows = {&agentGroupRow};
  rows.insert(rows.end(), agentGroupRow.subGroups.begin(), agentGroupRow.subGroups.end());
  return rows;
}

// Returns child names in the order children() holds them, which is the order of registration.
std::vector<std::string> namesOf(const cmdline::Command& group) {
  std::vector<std::string> names;
  for (const auto& child : group.children()) names.emplace_back(child->name());
  return names;
}

class AgentRows : public cli::RootTest {
 protected:
  // RootTest builds the whole root from every command row, so the agent group is checked in place
  // rather than on its own.
  AgentRows() : RootTest(commands::commandRows()) {}
  cmdline::Command& agent() { return *root_->findChild("agent"); }
};

// agent is the root's first child and is hidden, so it is missing from the help listing. Its
// children are the three verbs first, then the sub-groups alphabetically, then the insight
// commands alphabetically.
TEST_F(AgentRows, AgentGroupRegistersItsChildrenInOrder) {
  ASSERT_NE(root_->findChild("agent"), nullptr);
  EXPECT_EQ(root_->children().front()->name(), "agent");
  EXPECT_TRUE(agent().hidden);
  EXPECT_EQ(root_->helpText().find("  agent "), std::string::npos);
  const std::vector<std::string> expected = {"delete",
                                             "get",
                                             "update",
                                             "active",
                                             "add-message",
                                             "conversation",
                                             "create-channel",
                                             "credits-spent",
                                             "idle-actions",
                                             "inactive",
                                             "intentions",
                                             "list-behavior-history",
                                             "mcp",
                                             "search",
                                             "settings",
                                             "trainings",
                                             "transfer-rules",
                                             "webhooks",
                                             "audit",
                                             "bulk-set-model",
                                             "diff",
                                             "health",
                                             "set-alerts"};
  EXPECT_EQ(namesOf(agent()), expected);
}

// For the top row and each sub-group, the generated group is checked against its row. Only the top
// group is hidden. Each group carries only the mcp:read-only annotation, is runnable, has no
// example and has no local flags. The leaves of all rows total 28.
TEST_F(AgentRows, GroupsMatchTheirRows) {
  size_t leaves = 0;
  for (const cli::GroupRow* row : agentGroupRows()) {
    const bool top = row == &agentGroupRow;
    cmdline::Command* group = top ? &agent() : agent().findChild(row->name);
    ASSERT_NE(group, nullptr) << row->name;
    SCOPED_TRACE(group->commandPath());
    // The top group is given an empty parent name, and each sub-group is given "agent".
    const std::string pattern = test::groupTextOf(*row, top ? "" : "agent");
    EXPECT_EQ(group->shortText, row->shortText.empty() ? pattern : row->shortText);
    EXPECT_EQ(group->hidden, top);
    EXPECT_EQ(test::annotationMap(*group), (std::map<std::string, std::string>{{"mcp:read-only", "true"}}));
    EXPECT_TRUE(group->runnable());
    EXPECT_TRUE(group->example.empty());
    EXPECT_TRUE(group->localFlags().empty());
    // One description departs from the verb pattern on purpose, and only its row spells it.
    if (row->name != "list-behavior-history") {
      EXPECT_EQ(group->shortText, pattern);
    }
    // A row spells its own shortText only for list-behavior-history, so every other group takes
    // the generated pattern.
    EXPECT_EQ(row->shortText.empty(), row->name != "list-behavior-history");
    std::vector<std::string> leafNames;
    for (const cli::LeafRow* leaf : row->leaves) leafNames.emplace_back(leaf->name);
    // Only sub-groups are compared with their leaf lists, because the top group also holds
    // sub-groups and insight commands.
    if (!top) {
      EXPECT_EQ(namesOf(*group), leafNames);
    }
    leaves += row->leaves.size();
  }
  EXPECT_EQ(leaves, 28u);
}

// Every leaf row is named by a verb, and its path starts with /v2/agent/. A responsePath is set
// only with the fieldFlags recipe.
TEST_F(AgentRows, LeavesMatchTheirRows) {
  for (const cli::GroupRow* groupRow : agentGroupRows()) {
    cmdline::Command* group = groupRow == &agentGroupRow ? &agent() : agent().findChild(groupRow->name);
    for (const cli::LeafRow* row : groupRow->leaves) {
      cmdline::Command* leaf = group->findChild(row->name);
      ASSERT_NE(leaf, nullptr) << groupRow->name << " " << row->name;
      SCOPED_TRACE(leaf->commandPath());
      // Named by their verb alone.
      EXPECT_TRUE(row->name == "get" || row->name == "create" || row->name == "update" || row->name == "delete");
      EXPECT_TRUE(row->path.starts_with("/v2/agent/"));
      EXPECT_TRUE(row->responsePath.empty() || row->recipe == cli::Recipe::fieldFlags);

      test::expectLeafBuiltFromRow(*leaf, *row);
      for (const cli::FlagRow& flag : row->flags) {
        EXPECT_NE(leaf->localFlags().lookup(test::flagNameOf(flag, *row)), nullptr) << flag.key;
        // Both sides are booleans, so query-string flags must appear on GET leaves and on no
        // others.
        EXPECT_EQ(flag.target == cli::FlagTarget::query, methodOf(*row) == "GET");
      }
    }
  }
}

// Examples as help shows them: identifiers for query arguments too, the example flags last.
TEST_F(AgentRows, ExamplesReadAsTheyDid) {
  // The same identifier fills every position that takes an id. Example flags follow the ids: the
  // enum flag for trainings get, and the paging flags for list-behavior-history get.
  const std::string id = "550e8400-e29b-41d4-a716-446655440000";
  const std::pair<std::vector<std::string_view>, std::string> cases[] = {
      {{"delete"}, "  velmora-il-cli agent delete " + id},
      {{"trainings", "get"}, "  velmora-il-cli agent trainings get " + id + " --type TEXT"},
      {{"transfer-rules", "get"}, "  velmora-il-cli agent transfer-rules get " + id + " " + id},
      {{"list-behavior-history", "get"},
       "  velmora-il-cli agent list-behavior-history get " + id + " --page 0 --page-size 10"},
  };
  for (const auto& [path, example] : cases) {
    cmdline::Command* cmd = &agent();
    // Once a step is missing, cmd stays null for the rest of the walk, and the assertion reports
    // it.
    for (std::string_view name : path) cmd = cmd ? cmd->findChild(name) : nullptr;
    ASSERT_NE(cmd, nullptr) << example;
    EXPECT_EQ(cmd->example, example);
  }
}

// An enumerated flag's usage is its row text followed by "(one of: ...)". The generated all, stdin
// and body-json flags use fixed texts.
TEST_F(AgentRows, StandardFlagTextsAndEnumerations) {
  cmdline::Command* trainings = agent().findChild("trainings");
  EXPECT_EQ(trainings->findChild("get")->localFlags().lookup("type")->usage(),
            "Tipo do treinamento a ser filtrado (one of: TEXT, WEBSITE, VIDEO, DOCUMENT)");
  EXPECT_EQ(trainings->findChild("get")->localFlags().lookup("all")->usage(), "Fetch all pages");
  EXPECT_EQ(trainings->findChild("create")->localFlags().lookup("stdin")->usage(),
            "Read request body as JSON from stdin");
  EXPECT_EQ(trainings->findChild("create")->localFlags().lookup("body-json")->usage(),
            "Provide the full request body as a JSON object string (this endpoint accepts a polymorphic schema: "
            "oneOf/anyOf)");
  // The one enumeration of the agent tree, and its one flag named apart from a placeholder.
  std::set<std::string> enumerated, clashing;
  for (const cli::GroupRow* group : agentGroupRows()) {
    for (const cli::LeafRow* leaf : group->leaves) {
      for (const cli::FlagRow& flag : leaf->flags) {
        // Each flag is recorded as "group.leaf --name" with its resolved name, so the whole tree
        // can be compared as two sets.
        const std::string where = fmt::format("{}.{} --{}", group->name, leaf->name, test::flagNameOf(flag, *leaf));
        if (!flag.allowed.empty()) enumerated.insert(where);
        // The comment above calls a "-2" name a flag named apart from a placeholder. The set shows
        // that transfer-rules create holds the only one.
        if (where.ends_with("-2")) clashing.insert(where);
      }
    }
  }
  EXPECT_EQ(enumerated, (std::set<std::string>{"trainings.get --type"}));
  EXPECT_EQ(clashing, (std::set<std::string>{"transfer-rules.create --agent-id-2"}));
}

}  // namespace
}  // namespace vl::commands::agent
