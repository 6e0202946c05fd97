/*
 * Implements the api command, which treats the hidden direct children of the root as interface
 * groups. With no argument it lists those groups by name and short text. With one argument it
 * finds the group whose name matches case-insensitively and lists that group's children as its
 * methods. Each path writes either a sorted JSON object, when the JSON flag is set, or an aligned
 * text table to the command's output writer.
 */
#include "commands/account/api_discovery.h"

#include <ostream>

#include "cli/group.h"
#include "cli/output.h"
#include "cli/root.h"
#include "commands/account/shared.h"
#include "text/case.h"
#include "text/quote.h"

namespace vl::commands::account {
namespace {

using cmdline::Args;
using cmdline::Command;

// Only direct children of the root are considered, in the order sortedChildren returns. Hidden
// commands deeper in the tree never count as interfaces.
std::vector<const Command*> hiddenGroups(const Command& root) {
  std::vector<const Command*> groups;
  for (const Command* child : root.sortedChildren()) {
    if (child->hidden) groups.push_back(child);
  }
  return groups;
}

json::Value nameAndShort(const Command& cmd) {
  json::Value entry = json::Value::object();
  entry.set("name", json::Value::string(std::string(cmd.name())));
  entry.set("short", json::Value::string(std::string(cmd.shortText)));
  return entry;
}

Error listInterfaces(Command& cmd, const cli::rootFlags& flags) {
  const std::vector<const Command*> groups = hiddenGroups(cmd.root());
  if (flags.asJSON) {
    json::Value list = json::Value::array();
    for (const Command* group : groups) list.push(nameAndShort(*group));
    json::Value answer = json::Value::object();
    answer.set("interfaces", std::move(list));
    // The note is added only when the list is empty, so "interfaces" is always present, even as an
    // empty array.
    if (groups.empty()) answer.set("note", json::Value::string("No hidden API interfaces found."));
    return printSortedJSON(cmd.out(), answer, flags);
  }
  if (groups.empty()) {
    cmd.out() << "No hidden API interfaces found.\n";
    return Error();
  }
  std::string text = fmt::format("Available API interfaces ({}):\n\n", groups.size());
  // Names are left-aligned in a 45-character column. A longer name pushes the short text to the
  // right rather than being cut off.
  for (const Command* group : groups) text += fmt::format("  {:<45} {}\n", group->name(), group->shortText);
  text += "\nUse 'velmora-il-cli api <interface>' to see methods.\n";
  cmd.out() << text;
  return Error();
}

Error showInterface(Command& cmd, const cli::rootFlags& flags, const std::string& name) {
  const std::string wanted = text::asciiLower(name);
  const Command* group = nullptr;
  // The loop keeps only the first match. For example, typing "Users" matches a group named
  // "users", and if two groups differ only in case, the one that sorts first wins.
  for (const Command* candidate : hiddenGroups(cmd.root())) {
    if (!group && text::asciiLower(candidate->name()) == wanted) group = candidate;
  }
  if (!group) {
    return Error::make(
        fmt::format("interface {} not found. Run 'velmora-il-cli api' to list all interfaces", text::quote(name)));
  }
  const std::vector<Command*> methods = group->sortedChildren();
  if (flags.asJSON) {
    json::Value list = json::Value::array();
    for (const Command* method : methods) list.push(nameAndShort(*method));
    json::Value answer = json::Value::object();
    answer.set("interface", json::Value::string(std::string(group->name())));
    answer.set("short", json::Value::string(std::string(group->shortText)));
    answer.set("methods", std::move(list));
    return printSortedJSON(cmd.out(), answer, flags);
  }
  // A group with no children shows its own help instead of an empty Methods list. JSON output
  // never reaches this line, so it still gets an empty methods array.
  if (methods.empty()) return group->printHelp();
  std::string text = fmt::format("{} — {}\n\nMethods:\n", group->name(), group->shortText);
  for (const Command* method : methods) {
    // The first column is the two-word call "group method", padded to 50 characters as a whole.
    text += fmt::format("  {:<50} {}\n", fmt::format("{} {}", group->name(), method->name()), method->shortText);
  }
  text += fmt::format("\nUse 'velmora-il-cli {} <method> --help' for details.\n", group->name());
  cmd.out() << text;
  return Error();
}

}  // namespace

std::unique_ptr<Command> newAPICmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<Command>("api [interface]", "Browse all API endpoints by interface name");
  cmd->longText =
      "Browse and call any API endpoint using the raw interface names.\n\n"
      "The friendly top-level commands cover the most common operations.\n"
      "This command provides access to ALL endpoints for power users and\n"
      "agents that need full API coverage.\n\n"
      "Run 'api' with no arguments to list all interfaces.\n"
      "Run 'api <interface>' to see that interface's methods.";
  cmd->example =
      "  # List all available interfaces\n  velmora-il-cli api\n\n"
      "  # Show methods for a specific interface\n  velmora-il-cli api <interface-name>";
  cli::markReadOnly(*cmd);
  // Only the first argument is read. An empty argument list selects the listing instead.
  cmd->run = [&flags](Command& c, const Args& args) {
    return args.empty() ? listInterfaces(c, flags) : showInterface(c, flags, args[0]);
  };
  return cmd;
}

}  // namespace vl::commands::account
