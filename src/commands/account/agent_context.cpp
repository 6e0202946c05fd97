/*
 * Builds the agent-context JSON in one streaming pass over a json::StreamWriter, with no tree of
 * values held in memory. buildAgentContext writes the identity and auth members, then the resolved
 * directories, then the command tree, then the profile names and the feedback flag.
 * collectAgentCommands and commandEntry call each other to go down through every command that has
 * children. Each begin call must be matched by its end call in this nesting, because nothing
 * closes an object that is left open. The command writes the text and a newline to the process's
 * standard output.
 */
#include "commands/account/agent_context.h"

#include <ostream>

#include "cli/group.h"
#include "cli/profile_store.h"
#include "cli/root.h"
#include "cli/streams.h"
#include "cliutil/paths.h"
#include "commands/account/feedback.h"
#include "commands/account/shared.h"

namespace vl::commands::account {
namespace {

using cmdline::Args;
using cmdline::Command;

// Emitted as a JSON string member, not a number, so readers compare it as text.
constexpr std::string_view kSchemaVersion = "4";
constexpr std::string_view kDescription =
    "Every Velmora feature on the command line, plus a local mirror that unlocks credit trends, handoff triage, "
    "conversation search, agent audits and cross-agent diffs no Velmora tool has.";

// Leaves the key out rather than writing an empty string, so flags and commands with no usage,
// default, use line or short text simply lack that member.
void memberIfNotEmpty(json::StreamWriter& out, std::string_view key, std::string_view value) {
  if (!value.empty()) out.member(key, value);
}

void flagEntry(json::StreamWriter& out, const cmdline::Flag& flag) {
  out.beginObject().member("name", flag.name()).member("type", flag.typeName());
  memberIfNotEmpty(out, "usage", flag.usage());
  memberIfNotEmpty(out, "default", flag.defaultText());
  out.endObject();
}

// Members come in a fixed order: name, then use, short, annotations, flags and subcommands, each
// left out when empty. Only the flags returned by ownFlags are listed here.
void commandEntry(json::StreamWriter& out, const Command& cmd) {
  out.beginObject().member("name", cmd.name());
  memberIfNotEmpty(out, "use", cmd.use);
  memberIfNotEmpty(out, "short", cmd.shortText);
  if (!cmd.annotations.empty()) {
    out.key("annotations").beginObject();
    for (const auto& [key, value] : cmd.annotations) out.member(key, value);
    out.endObject();
  }
  const std::vector<cmdline::Flag*> flags = cmd.ownFlags();
  if (!flags.empty()) {
    out.key("flags").beginArray();
    for (const cmdline::Flag* flag : flags) flagEntry(out, *flag);
    out.endArray();
  }
  // key must come before the recursive call, because collectAgentCommands opens its own array as
  // the value of that key.
  if (cmd.hasChildren()) {
    out.key("subcommands");
    collectAgentCommands(cmd, out);
  }
  out.endObject();
}

void authSection(json::StreamWriter& out) {
  out.beginObject().member("mode", "bearer_token").key("env_vars").beginArray();
  for (std::string_view name : kCredentialVars) {
    out.beginObject().member("name", name).member("kind", "per_call");
    out.key("required").boolean(false).key("sensitive").boolean(true);
    out.member("description", "Set to your API credential.").endObject();
  }
  out.endArray().endObject();
}

// The error comes from cli::outputError applied to the stream after the write, not from building
// the document.
Error writeAgentContext(const Command& root, const cliutil::Env& env, std::ostream& out, bool pretty) {
  out << buildAgentContext(root, env, pretty) << '\n';
  return cli::outputError(out);
}

}  // namespace

void buildAgentContextPaths(json::StreamWriter& out, const cliutil::Env& env) {
  // Each key is paired with the function that resolves that directory from the environment, so the
  // four members are always written in this order.
  const std::pair<std::string_view, Result<std::string> (*)(const cliutil::Env&)> dirs[] = {
      {"config_dir", cliutil::ConfigDir},
      {"data_dir", cliutil::DataDir},
      {"state_dir", cliutil::StateDir},
      {"cache_dir", cliutil::CacheDir},
  };
  out.beginObject();
  for (const auto& [key, resolve] : dirs) {
    Result<std::string> dir = resolve(env);
    // A directory that fails to resolve is written as an empty string, so all four keys are always
    // present and the document is still produced.
    out.member(key, dir ? *dir : std::string());
  }
  out.endObject();
}

void collectAgentCommands(const Command& cmd, json::StreamWriter& out) {
  out.beginArray();
  for (const Command* child : cmd.sortedChildren()) {
    // The check is by name at every level, so a child named agent-context is skipped wherever it
    // sits, not only under the root.
    if (child->name() != "agent-context") commandEntry(out, *child);
  }
  out.endArray();
}

std::string buildAgentContext(const Command& root, const cliutil::Env& env, bool pretty) {
  std::string doc;
  json::StreamWriter out(doc, pretty);
  out.beginObject().member("schema_version", kSchemaVersion);
  out.key("cli").beginObject().member("name", "velmora-il-cli").member("description", kDescription);
  out.member("version", root.version).endObject();
  out.key("auth");
  authSection(out);
  out.key("paths");
  buildAgentContextPaths(out, env);
  out.key("commands");
  collectAgentCommands(root, out);
  // Profile names are written as a plain string array, in the order ListProfileNames returns them.
  out.key("available_profiles").beginArray();
  for (const std::string& name : cli::ListProfileNames(env)) out.string(name);
  out.endArray();
  out.key("feedback_endpoint_configured").boolean(FeedbackEndpointConfigured(env));
  out.endObject();
  return doc;
}

std::unique_ptr<Command> newAgentContextCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<Command>("agent-context", "Emit structured JSON describing this CLI for agents");
  cmd->longText =
      "Outputs a machine-readable description of commands, flags, and auth so\n"
      "agents can introspect this CLI at runtime without parsing --help or\n"
      "reading source. Schema is versioned via schema_version.";
  cli::markReadOnly(*cmd);
  cmdline::Flag& pretty = cmd->localFlags().boolVar(nullptr, "pretty", false, "indent JSON output for human reading");
  // Captures the root flags and the --pretty flag by reference, and reads their values only when
  // the command runs, that is, after parsing.
  cmd->run = [&flags, &pretty](Command& c, const Args&) {
    return writeAgentContext(c.root(), flags.env, cli::processStdout(), pretty.boolValue());
  };
  return cmd;
}

}  // namespace vl::commands::account
