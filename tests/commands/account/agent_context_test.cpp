// agent-context and api against the real command tree: whatever the families
// register appears, described from the commands themselves.
#include "commands/account/agent_context.h"

#include <gtest/gtest.h>

#include <functional>

#include "cli/errors.h"
#include "commands/account/account_fixture.h"

namespace vl::commands::account {
namespace {

using cmdline::Command;

// Adds the default commands so help and completion exist in the tree and appear in the document,
// as checked below.
class AgentContextTest : public AccountTest {
 protected:
  AgentContextTest() { root_->addDefaultCommands(); }

  // Parses the generated agent context; on a parse failure the test is marked failed and an empty
  // Value is returned.
  json::Value document() {
    Result<json::Value> doc = json::parse(buildAgentContext(*root_, env_.env(), false));
    EXPECT_TRUE(doc.ok());
    return doc.ok() ? *doc : json::Value();
  }

  // Finds an entry of a command list by its name member; member yields "<absent>" for an entry
  // without a name.
  static const json::Value* entryNamed(const json::Value& list, std::string_view name) {
    for (const json::Value& e : list.items()) {
      if (member(e, "name") == name) return &e;
    }
    return nullptr;
  }
};

TEST_F(AgentContextTest, DocumentMembersInOrder) {
  json::Value doc = document();
  std::vector<std::string> keys;
  for (const json::Member& m : doc.members()) keys.emplace_back(m.first);
  // Members must come in this order, which is why the comparisons below write with sortKeys turned
  // off.
  EXPECT_EQ(keys, (std::vector<std::string>{"schema_version", "cli", "auth", "paths", "commands", "available_profiles",
                                            "feedback_endpoint_configured"}));
  EXPECT_EQ(member(doc, "schema_version"), "4");
  EXPECT_EQ(json::write(*doc.find("cli"), {.sortKeys = false}),
            "{\"name\":\"velmora-il-cli\",\"description\":\"Every Velmora feature on the command line, plus a local "
            "mirror that unlocks credit trends, handoff triage, conversation search, agent audits and cross-agent "
            "diffs no Velmora tool has.\",\"version\":\"1.0.0\"}");
  EXPECT_EQ(json::write(*doc.find("auth"), {.sortKeys = false}),
            "{\"mode\":\"bearer_token\",\"env_vars\":["
            "{\"name\":\"VELMORA_API_TOKEN\",\"kind\":\"per_call\",\"required\":false,\"sensitive\":true,"
            "\"description\":\"Set to your API credential.\"},"
            "{\"name\":\"VELMORA_BEARER_AUTH\",\"kind\":\"per_call\",\"required\":false,\"sensitive\":true,"
            "\"description\":\"Set to your API credential.\"}]}");
  // The directories are built under the temporary home, one per kind: config, data, state and
  // cache.
  EXPECT_EQ(json::write(*doc.find("paths"), {.sortKeys = false}),
            "{\"config_dir\":\"" + home(".config/velmora-il-cli") + "\",\"data_dir\":\"" +
                home(".local/share/velmora-il-cli") + "\",\"state_dir\":\"" + home(".local/state/velmora-il-cli") +
                "\",\"cache_dir\":\"" + home(".cache/velmora-il-cli") + "\"}");
  EXPECT_EQ(member(doc, "available_profiles"), "[]");
  EXPECT_EQ(member(doc, "feedback_endpoint_configured"), "false");
  // No discovery member is written in this environment.
  EXPECT_EQ(doc.find("discovery"), nullptr);
}

TEST_F(AgentContextTest, ProfilesAndFeedbackEndpoint) {
  // Profiles are listed by name in sorted order, so b and a saved give ["a","b"]. An unparsable
  // profile file gives an empty list rather than an error.
  saveProfiles(R"({"profiles":{"b":{"values":{}},"a":{"values":{}}}})");
  // Setting the variable alone is enough for the endpoint to be reported as configured.
  env_.vars["VELMORA_FEEDBACK_ENDPOINT"] = "http://127.0.0.1:1/x";
  json::Value doc = document();
  EXPECT_EQ(member(doc, "available_profiles"), "[\"a\",\"b\"]");
  EXPECT_EQ(member(doc, "feedback_endpoint_configured"), "true");
  saveProfiles("{broken");
  EXPECT_EQ(member(document(), "available_profiles"), "[]");
}

// Every command of the tree, hidden ones and the framework's own included, with its
// own flags only; agent-context describes everything but itself.
TEST_F(AgentContextTest, DescribesTheWholeTree) {
  json::Value doc = document();
  // A std::function lets the lambda call itself for each level of subcommands.
  std::function<void(const Command&, const json::Value&)> compare = [&](const Command& cmd, const json::Value& list) {
    std::vector<std::string> expected, listed;
    for (const Command* child : cmd.sortedChildren()) {
      // agent-context is the one command left out of its own description.
      if (child->name() != "agent-context") expected.emplace_back(child->name());
    }
    for (const json::Value& e : list.items()) listed.push_back(member(e, "name"));
    ASSERT_EQ(listed, expected) << cmd.commandPath();
    for (const json::Value& e : list.items()) {
      const Command& child = *cmd.findChild(member(e, "name"));
      SCOPED_TRACE(child.commandPath());
      // use and short are omitted from an entry when empty, so an absent member stands for an
      // empty string.
      EXPECT_EQ(e.find("use") ? member(e, "use") : "", child.use);
      EXPECT_EQ(e.find("short") ? member(e, "short") : "", child.shortText);
      EXPECT_EQ(e.find("annotations") != nullptr, !child.annotations.empty());
      for (const auto& [key, value] : child.annotations) EXPECT_EQ(member(*e.find("annotations"), key), value);
      std::vector<std::string> flagNames;
      // ownFlags excludes flags inherited from the root, which is why json never appears in the
      // document.
      for (const cmdline::Flag* f : child.ownFlags()) flagNames.emplace_back(f->name());
      std::vector<std::string> listedFlags;
      if (const json::Value* flags = e.find("flags")) {
        for (const json::Value& f : flags->items()) listedFlags.push_back(member(f, "name"));
      }
      EXPECT_EQ(listedFlags, flagNames);
      if (const json::Value* subs = e.find("subcommands")) {
        compare(child, *subs);
      } else {
        EXPECT_FALSE(child.hasChildren());
      }
    }
  };
  compare(*root_, *doc.find("commands"));

  const json::Value& commands = *doc.find("commands");
  const json::Value* agent = entryNamed(commands, "agent");
  ASSERT_NE(agent, nullptr);
  EXPECT_NE(agent->find("subcommands"), nullptr);
  // help carries no flags or annotations, so its entry has only name, use and short.
  EXPECT_EQ(json::write(*entryNamed(commands, "help"), {.sortKeys = false}),
            "{\"name\":\"help\",\"use\":\"help [command]\",\"short\":\"Help about any command\"}");
  EXPECT_EQ(member(*entryNamed(commands, "completion"), "short"),
            "Generate the autocompletion script for the specified shell");
  EXPECT_EQ(json::write(*entryNamed(commands, "doctor")->find("flags"), {.sortKeys = false}),
            "[{\"name\":\"fail-on\",\"type\":\"string\",\"usage\":\"Exit non-zero for selected health gates. stale: "
            "cache freshness plus errors; warn: credential/path warnings plus errors; error: errors only. Default is "
            "never.\"}]");
  const json::Value* list = entryNamed(*entryNamed(commands, "feedback")->find("subcommands"), "list");
  EXPECT_EQ(json::write(*list, {.sortKeys = false}),
            "{\"name\":\"list\",\"use\":\"list\",\"short\":\"List recent feedback entries\","
            "\"annotations\":{\"mcp:read-only\":\"true\"},\"flags\":[{\"name\":\"limit\",\"type\":\"int\","
            "\"usage\":\"Maximum number of recent entries to return\",\"default\":\"20\"}]}");
  // The globals live on the root, which has no entry.
  EXPECT_EQ(json::write(doc).find("\"name\":\"json\""), std::string::npos);
}

class APITest : public AccountTest {};

TEST_F(APITest, ListsTheHiddenTopLevelGroups) {
  std::vector<std::string> hidden;
  // The hidden top-level children are the groups that api lists as interfaces.
  for (const Command* child : root_->sortedChildren()) {
    if (child->hidden) hidden.emplace_back(child->name());
  }
  // The groups of the service's resources; the promoted chat, interaction and
  // workspaces stay visible.
  EXPECT_EQ(hidden, (std::vector<std::string>{"agent", "assistant", "channel", "contact", "custom-field", "intention",
                                              "mcp", "training", "workspace"}));
  ASSERT_FALSE(runFresh({"api"}));
  std::string expected = fmt::format("Available API interfaces ({}):\n\n", hidden.size());
  for (const std::string& name : hidden) {
    // Each name is padded to 45 columns and followed by the group's short text.
    expected += fmt::format("  {:<45} {}\n", name, root_->findChild(name)->shortText);
  }
  EXPECT_EQ(out_.str(), expected + "\nUse 'velmora-il-cli api <interface>' to see methods.\n");

  ASSERT_FALSE(runFresh({"api", "--json"}));
  Result<json::Value> answer = json::parse(out_.str());
  ASSERT_TRUE(answer.ok());
  // The JSON form lists the same number of interfaces and has no note member.
  EXPECT_EQ(answer->find("interfaces")->items().size(), hidden.size());
  EXPECT_EQ(answer->find("note"), nullptr);
}

TEST_F(APITest, OneInterfaceAndItsMethods) {
  const Command& agent = *root_->findChild("agent");
  // The interface name is matched without regard to case, and extra words are ignored.
  ASSERT_FALSE(runFresh({"api", "AGENT", "ignored"}));
  std::string expected = fmt::format("agent — {}\n\nMethods:\n", agent.shortText);
  for (const Command* child : agent.sortedChildren()) {
    // Each method appears as "agent <name>" padded to 50 columns, in sortedChildren order.
    expected += fmt::format("  {:<50} {}\n", fmt::format("agent {}", child->name()), child->shortText);
  }
  EXPECT_EQ(out_.str(), expected + "\nUse 'velmora-il-cli agent <method> --help' for details.\n");

  ASSERT_FALSE(runFresh({"api", "agent", "--json"}));
  Result<json::Value> answer = json::parse(out_.str());
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(member(*answer, "interface"), "agent");
  EXPECT_EQ(member(*answer, "short"), agent.shortText);
  EXPECT_EQ(answer->find("methods")->items().size(), agent.children().size());
  EXPECT_EQ(member(answer->find("methods")->items()[0], "name"), agent.sortedChildren()[0]->name());

  // doctor is a visible command, not a hidden group, so it is refused like an unknown name, with
  // exit code 1.
  for (const char* name : {"doctor", "nope"}) {
    Error err = runFresh({"api", name});
    EXPECT_EQ(err.message(),
              fmt::format("interface \"{}\" not found. Run 'velmora-il-cli api' to list all interfaces", name));
    EXPECT_EQ(cli::exitCodeOf(err), 1);
  }
}

}  // namespace
}  // namespace vl::commands::account
