// Every resource command against its row and against the rules all generated
// commands share: where each group hangs, use lines, examples, annotations, flag
// names, kinds, order and texts, and the group descriptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "commands/commands.h"
#include "commands/resources/resources.h"
#include "support/leaf_checks.h"
#include "support/root_fixture.h"
#include "support/row_naming.h"

namespace vl::commands::resources {
namespace {

// Collects the child names in the order the command holds them, so comparisons check order as well
// as membership.
std::vector<std::string> namesOf(const cmdline::Command& group) {
  std::vector<std::string> names;
  for (const auto& child : group.children()) names.emplace_back(child->name());
  return names;
}

// Lists leaves first and then sub-groups, each in row order; GroupsMatchTheirRows expects a built
// group's children in exactly this order.
std::vector<std::string> rowNamesOf(const cli::GroupRow& row) {
  std::vector<std::string> names;
  for (const cli::LeafRow* leaf : row.leaves) names.emplace_back(leaf->name);
  for (const cli::GroupRow* sub : row.subGroups) names.emplace_back(sub->name);
  return names;
}

// Builds the whole command tree from commandRows(), so every test here inspects the same tree the
// program would run.
class ResourceRows : public cli::RootTest {
 protected:
  ResourceRows() : RootTest(commands::commandRows()) {}

  // Each group row with the command built from it and the name of the command it hangs on.
  struct Built {
    const cli::GroupRow* row;
    cmdline::Command* cmd;
    std::string parent;
  };
  // Walks the group rows depth-first and records each row even when no command was found for it
  // (cmd is null), so GroupsMatchTheirRows fails naming that row instead of silently skipping it.
  // Resource rows hang on the root, while chat and interaction rows hang under the promoted
  // commands of those names, which must exist or the lookup dereferences null.
  std::vector<Built> allGroups() {
    std::vector<Built> out;
    // The lambda takes itself as its first argument because a lambda cannot name itself to
    // recurse.
    auto walk = [&](auto& self, const cli::GroupRow& row, cmdline::Command& parent) -> void {
      cmdline::Command* cmd = parent.findChild(row.name);
      // A parent with no parent of its own is the root, and groups on the root are recorded with
      // an empty parent name.
      out.push_back({&row, cmd, parent.parent() ? std::string(parent.name()) : ""});
      // The sub-rows of a missing command cannot be looked up, so the walk stops here; the null
      // entry already recorded reports the gap.
      if (cmd == nullptr) return;
      for (const cli::GroupRow* sub : row.subGroups) self(self, *sub, *cmd);
    };
    for (const cli::GroupRow* row : resourceGroupRows()) walk(walk, *row, *root_);
    for (const cli::GroupRow* row : chatGroupRows()) walk(walk, *row, *root_->findChild("chat"));
    for (const cli::GroupRow* row : interactionGroupRows()) walk(walk, *row, *root_->findChild("interaction"));
    return out;
  }
};

TEST_F(ResourceRows, TopLevelCommandsStandInTheirOrder) {
  std::vector<std::string> names = namesOf(*root_);
  const std::vector<std::string> hidden = {"agent",     "assistant", "channel",  "contact",  "custom-field",
                                           "intention", "mcp",       "training", "workspace"};
  // Guards the slice below: taking the first nine names from a shorter list would run past the
  // end.
  ASSERT_GE(names.size(), hidden.size());
  // The nine hidden resource families come first, in alphabetical order.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 9), hidden);
  // The promoted commands come after every other family and before version.
  auto at = [&](std::string_view name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  EXPECT_LT(at("chat"), at("interaction"));
  EXPECT_EQ(at("workspaces"), at("interaction") + 1);
  const std::string help = root_->helpText();
  for (std::string_view name : hidden) {
    EXPECT_TRUE(root_->findChild(name)->hidden) << name;
    // Help lists each visible child on a line of the form "\n  name ", so finding no such line
    // shows that the command is kept out of the listing.
    EXPECT_EQ(help.find(fmt::format("\n  {} ", name)), std::string::npos) << name;
  }
  for (std::string_view name : {"chat", "interaction", "workspaces"}) {
    EXPECT_NE(help.find(fmt::format("\n  {} ", name)), std::string::npos) << name;
  }
}

TEST_F(ResourceRows, GroupsMatchTheirRows) {
  size_t leaves = 0;
  std::set<std::string> descriptionsOffPattern, descriptionsWritten;
  for (const Built& g : allGroups()) {
    ASSERT_NE(g.cmd, nullptr) << g.row->name;
    SCOPED_TRACE(g.cmd->commandPath());
    const std::string pattern = test::groupTextOf(*g.row, g.parent);
    // A row with empty text takes the text generated from its name and parent; only a row that
    // spells out its own text may differ from that pattern.
    EXPECT_EQ(g.cmd->shortText, g.row->shortText.empty() ? pattern : g.row->shortText);
    // A group is hidden exactly when it hangs on the root; groups under another group or under
    // chat or interaction stay visible.
    EXPECT_EQ(g.cmd->hidden, g.cmd->parent() == root_.get());
    // The read-only mark is the only annotation a group carries.
    EXPECT_EQ(test::annotationMap(*g.cmd), (std::map<std::string, std::string>{{"mcp:read-only", "true"}}));
    EXPECT_TRUE(g.cmd->runnable());
    EXPECT_TRUE(g.cmd->example.empty());
    EXPECT_TRUE(g.cmd->localFlags().empty());
    // Together with rowNamesOf, this checks that no child is missing, extra or out of order.
    EXPECT_EQ(namesOf(*g.cmd), rowNamesOf(*g.row));
    if (g.cmd->shortText != pattern) descriptionsOffPattern.insert(g.cmd->commandPath());
    if (!g.row->shortText.empty()) descriptionsWritten.insert(g.cmd->commandPath());
    leaves += g.row->leaves.size();
  }
  // The count covers the leaves of nested groups too, since allGroups yields every level.
  EXPECT_EQ(leaves, 43u);
  // The one group text that reads otherwise on the service's side.
  EXPECT_EQ(descriptionsOffPattern, (std::set<std::string>{"velmora-il-cli contact delete"}));
  // A row spells out only the text that its place does not give.
  EXPECT_EQ(descriptionsWritten, descriptionsOffPattern);
}

TEST_F(ResourceRows, LeavesMatchTheirRows) {
  for (const Built& g : allGroups()) {
    for (const cli::LeafRow* row : g.row->leaves) {
      cmdline::Command* leaf = g.cmd->findChild(row->name);
      ASSERT_NE(leaf, nullptr) << g.row->name << " " << row->name;
      SCOPED_TRACE(leaf->commandPath());
      // Every leaf calls an endpoint under /v2/.
      EXPECT_TRUE(row->path.starts_with("/v2/"));
      // A response path goes only with the field-flags recipe, and a state-changing mark only with
      // the single-get recipe.
      EXPECT_TRUE(row->responsePath.empty() || row->recipe == cli::Recipe::fieldFlags);
      EXPECT_TRUE(!row->changesState || row->recipe == cli::Recipe::singleGet);

      // The shared leaf checks cover what every generated leaf must take from its row.
      test::expectLeafBuiltFromRow(*leaf, *row);

      // A path flag first, then query flags, or body flags in the order of their keys.
      std::vector<std::string_view> bodyKeys;
      bool pastPathFlags = false;
      for (const cli::FlagRow& flag : row->flags) {
        const std::string name = test::flagNameOf(flag, *row);
        EXPECT_NE(leaf->localFlags().lookup(name), nullptr) << name;
        // Once a non-path flag has been seen, pastPathFlags stays true, so any later path flag
        // fails here.
        EXPECT_FALSE(flag.target == cli::FlagTarget::path && pastPathFlags) << name;
        pastPathFlags = pastPathFlags || flag.target != cli::FlagTarget::path;
        if (flag.target == cli::FlagTarget::body) bodyKeys.push_back(flag.key);
        // A query flag on a method other than GET is allowed on one command only.
        if (flag.target == cli::FlagTarget::query && methodOf(*row) != "GET") {
          EXPECT_EQ(leaf->commandPath(), "velmora-il-cli custom-field update-customfield");
        }
      }
      // Body flags must follow their keys in byte order, e.g. "assistantId" before "name".
      EXPECT_TRUE(std::is_sorted(bodyKeys.begin(), bodyKeys.end()));
    }
  }
}

TEST_F(ResourceRows, DefaultsEnumerationsRequiredFlagsAndMarksAreTheseOnly) {
  std::set<std::string> defaults, enumerated, required, clashing, probeless, stateChanging, responsePaths;
  for (const Built& g : allGroups()) {
    for (const cli::LeafRow* leaf : g.row->leaves) {
      // substr(15) drops "velmora-il-cli " (14 characters and a space), so entries read like
      // "channel update".
      const std::string where = fmt::format("{} {}", g.cmd->commandPath().substr(15), leaf->name);
      if (leaf->noErrorPathProbe) probeless.insert(where);
      if (leaf->changesState) stateChanging.insert(where);
      if (!leaf->responsePath.empty()) responsePaths.insert(fmt::format("{} {}", where, leaf->responsePath));
      for (const cli::FlagRow& flag : leaf->flags) {
        const std::string name = test::flagNameOf(flag, *leaf);
        // The lookup is not checked for null here; LeavesMatchTheirRows already asserts that every
        // row flag was built.
        const cmdline::Flag* built = g.cmd->findChild(leaf->name)->localFlags().lookup(name);
        // Defaults of "0" and "false" count as no default, so only defaults that change behaviour
        // are listed.
        if (!built->defaultText().empty() && built->defaultText() != "0" && built->defaultText() != "false") {
          defaults.insert(fmt::format("{} --{}={}", where, name, built->defaultText()));
        }
        if (!flag.allowed.empty()) enumerated.insert(fmt::format("{} --{}", where, name));
        if (flag.required) required.insert(fmt::format("{} --{}", where, name));
        // Flag names ending in "-2" are collected as the clashing set.
        if (name.ends_with("-2")) clashing.insert(fmt::format("{} --{}", where, name));
      }
    }
  }
  EXPECT_EQ(defaults,
            (std::set<std::string>{"assistant create-channel create --type=Z_API", "workspace channels get --page=1",
                                   "workspace channels get --page-size=25"}));
  EXPECT_EQ(enumerated, (std::set<std::string>{"assistant create-channel create --type"}));
  EXPECT_EQ(required, (std::set<std::string>{"assistant create-channel create --name", "channel update --name",
                                             "mcp create --code", "mcp create --state",
                                             "workspace create-channel create --name"}));
  EXPECT_EQ(clashing, (std::set<std::string>{"assistant create-channel create --assistant-id-2",
                                             "channel config update --id-2"}));
  EXPECT_EQ(probeless,
            (std::set<std::string>{"channel qr-code get", "chat messages get", "custom-field get", "mcp sync-tools get",
                                   "workspace agents get", "workspace channels get", "workspace chats get",
                                   "workspace interactions get", "workspace search get"}));
  EXPECT_EQ(stateChanging, (std::set<std::string>{"mcp sync-tools get", "mcp tool get", "mcp tool get-mcp"}));
  EXPECT_EQ(responsePaths, (std::set<std::string>{"contact update update customFieldValues"}));
  cmdline::Command& create = *root_->findChild("assistant")->findChild("create-channel")->findChild("create");
  // An enumerated flag's usage ends with its allowed values in row order inside "(one of: ...)".
  EXPECT_EQ(create.localFlags().lookup("type")->usage(),
            "Tipo do canal (one of: Z_API, WHATSAPP, INSTAGRAM, CLOUD_API, TELEGRAM, WIDGET, MESSENGER, "
            "MERCADO_LIVRE, TWILIO_SMS)");
}

// Examples as help shows them: in the mounted groups too, with no identifier for a
// leaf without arguments, the example flags last.
TEST_F(ResourceRows, ExamplesReadAsTheyDid) {
  // The same identifier fills every positional argument; chat message delete takes two of them.
  const std::string id = "550e8400-e29b-41d4-a716-446655440000";
  const std::pair<std::vector<std::string_view>, std::string> cases[] = {
      {{"chat", "message", "delete"}, "  velmora-il-cli chat message delete " + id + " " + id},
      {{"interaction", "messages", "get"}, "  velmora-il-cli interaction messages get " + id},
      {{"mcp", "create"},
       "  velmora-il-cli mcp create --code "
       "4f1c2a9e8b7d6c5e4f3a2b1c0d9e8f7a:Ab12Cd34Ef56Gh78:Zx98Yw76Vu54Ts32Rq10Po98Nm76Lk54"},
      {{"assistant", "create-channel", "create"},
       "  velmora-il-cli assistant create-channel create " + id + " --type Z_API --name example-resource"},
      {{"contact", "update", "update"}, "  velmora-il-cli contact update update " + id},
  };
  for (const auto& [path, example] : cases) {
    cmdline::Command* cmd = root_.get();
    // A null from any step is carried forward, so a missing step fails at the assertion instead of
    // dereferencing null.
    for (std::string_view name : path) cmd = cmd ? cmd->findChild(name) : nullptr;
    ASSERT_NE(cmd, nullptr) << example;
    // The example includes the two-space indent that help prints before it.
    EXPECT_EQ(cmd->example, example);
  }
}

TEST_F(ResourceRows, PromotedCommandsCarryTheirTextsAndAnnotations) {
  struct Case {
    std::string name, use, text, example;
    std::map<std::string, std::string> annotations;
    std::vector<std::string> children;
  };
  // Each promoted command runs an endpoint of its own, shown by its il: annotations, and also
  // holds the groups mounted under it.
  const Case cases[] = {
      {"chat",
       "chat <chatId>",
       "Deletar um chat",
       "  velmora-il-cli chat 550e8400-e29b-41d4-a716-446655440000",
       {{"il:endpoint", "chat.delete"}, {"il:method", "DELETE"}, {"il:path", "/v2/chat/{chatId}"}},
       {"message", "messages", "send-message", "start-human", "stop-human"}},
      {"interaction",
       "interaction <id>",
       "Deleta um atendimento da listagem",
       "  velmora-il-cli interaction 550e8400-e29b-41d4-a716-446655440000",
       {{"il:endpoint", "interaction.delete"}, {"il:method", "DELETE"}, {"il:path", "/v2/interaction/{id}"}},
       {"messages"}},
      {"workspaces",
       "workspaces",
       "Lista os workspaces da conta",
       "  velmora-il-cli workspaces",
       {{"il:endpoint", "workspaces.list"},
        {"il:method", "GET"},
        {"il:path", "/v2/workspaces"},
        {"mcp:read-only", "true"}},
       {}},
  };
  for (const Case& c : cases) {
    cmdline::Command* cmd = root_->findChild(c.name);
    ASSERT_NE(cmd, nullptr) << c.name;
    EXPECT_EQ(cmd->use, c.use);
    EXPECT_EQ(cmd->shortText, c.text);
    // The long text repeats the short text word for word.
    EXPECT_EQ(cmd->longText, c.text);
    EXPECT_EQ(cmd->example, c.example);
    EXPECT_EQ(test::annotationMap(*cmd), c.annotations);
    EXPECT_FALSE(cmd->hidden);
    // No argument rule is set on a promoted command.
    EXPECT_FALSE(cmd->args.has_value());
    EXPECT_TRUE(cmd->localFlags().empty());
    // The children must come in this order; workspaces has none.
    EXPECT_EQ(namesOf(*cmd), c.children);
    // The mounted groups are listed in the command's help.
    for (const std::string& child : c.children) {
      EXPECT_NE(cmd->helpText().find("\n  " + child + " "), std::string::npos) << child;
    }
  }
}

}  // namespace
}  // namespace vl::commands::resources
