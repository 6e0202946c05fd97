/*
 * Builds the `profile` command group: save stores the flags the command line set under a name, use
 * and show read one entry back, list prints every entry, and delete removes one. Each sub-command
 * is a small Command whose run lambda captures the shared rootFlags by reference and passes
 * control to a run* function. Those functions read the store through cli::loadProfileStore or
 * cli::GetProfile, or change it inside the callback given to cli::updateProfileStore. They then
 * print JSON through printJSONFiltered or plain text on the command's output writer. The rootFlags
 * passed to the builders must outlive the returned commands, because every lambda holds a
 * reference to it.
 */
#include "commands/account/profile.h"

#include <ostream>

#include <fmt/format.h>

#include "cli/errors.h"
#include "cli/group.h"
#include "cli/output.h"
#include "cli/profile_store.h"
#include "cli/root.h"
#include "text/quote.h"
#include "text/tabwriter.h"

namespace vl::commands::account {

// Each row becomes one tab-joined line, and the TabWriter lines the columns up. It is flushed
// before cli::outputError checks the output stream, so a failed write is reported here rather than
// lost.
Error printTable(Command& cmd, const cli::rootFlags& flags, const std::vector<std::string>& headers,
                 const std::vector<std::vector<std::string>>& rows) {
  if (flags.asJSON) return Error::make("use printJSON for JSON output");
  text::TabWriter tw(cmd.out(), 2, 4, 2, ' ');
  tw.write(fmt::format("{}\n", fmt::join(headers, "\t")));
  for (const std::vector<std::string>& row : rows) tw.write(fmt::format("{}\n", fmt::join(row, "\t")));
  tw.flush();
  return cli::outputError(cmd.out());
}

namespace {

using cmdline::Args;
using cmdline::Command;

constexpr std::string_view kGroupLong =
    "Profiles capture a set of flag values under a name so a scheduled\n"
    "agent can invoke the same command with the same configuration each run.\n\n"
    "  profile save <name>         captures the current invocation's set flags\n"
    "  profile use <name>          prints the values (for inspection)\n"
    "  profile list                lists all saved profiles\n"
    "  profile show <name>         shows the values of one profile\n"
    "  profile delete <name>       removes a profile\n\n"
    "Use --profile <name> on any command to apply that profile's values.\n"
    "Explicit flags override profile values.";

// Besides the three flags named in the text, neverCaptured also skips help and description, so
// `--description` on its own still counts as an empty profile.
constexpr std::string_view kSaveLong =
    "Captures every flag explicitly set on the invocation and stores\n"
    "them under <name>. To update an existing profile, run save again; the\n"
    "entry is replaced.\n\n"
    "To avoid creating empty profiles, at least one non-default flag must be\n"
    "present (other than --profile, --config, and --home, which are never\n"
    "captured: they control profile/config resolution and would never apply).";

// Shared by existingProfile and runDelete, so a missing name gives the same message whether the
// profile is being read or deleted.
Error notFound(std::string_view name) { return Error::make(fmt::format("profile {} not found", text::quote(name))); }

// The flags that choose where profiles and settings come from, and save's own.
bool neverCaptured(std::string_view name) {
  // Example: `profile save x --profile p --description d` captures nothing, so runSave refuses it
  // as empty.
  return name == "profile" || name == "config" || name == "home" || name == "help" || name == "description";
}

// The flags the command line set, inherited ones first, each group in name order.
std::map<std::string, std::string> changedFlagValues(const Command& cmd) {
  std::map<std::string, std::string> values;
  // Keys are flag names, and ownFlags is walked second, so a name in both lists keeps the
  // command's own flag value. The std::map holds its keys in name order.
  for (const std::vector<cmdline::Flag*>& flags : {cmd.inheritedFlags(), cmd.ownFlags()}) {
    for (const cmdline::Flag* flag : flags) {
      // Only flags that were changed on this command line are kept, and each is stored as its
      // value text.
      if (flag->changed() && !neverCaptured(flag->name())) values[std::string(flag->name())] = flag->valueText();
    }
  }
  return values;
}

Error runSave(Command& cmd, const cli::rootFlags& flags, const std::string& name, const std::string& description) {
  // A name containing a slash, backslash, colon or space, such as "a/b", is refused before
  // anything is read or written.
  if (name.find_first_of("/\\: ") != std::string::npos) {
    return Error::make(fmt::format("profile name {} contains reserved characters", text::quote(name)));
  }
  cli::Profile profile{name, description, changedFlagValues(cmd)};
  // The empty check happens before updateProfileStore, so a refused save never touches the store.
  if (profile.values.empty()) {
    return Error::make(
        fmt::format("no non-default flags set - pass at least one flag to save into {}", text::quote(name)));
  }
  Error saved = cli::updateProfileStore(flags.env, [&](cli::profileStore& store) {
    // Assignment replaces an existing entry of the same name whole, without merging old values
    // into the new ones.
    store.profiles[name] = profile;
    return Error();
  });
  if (saved) return saved;
  // JSON output shows the stored profile. Text output reports how many flag values were captured.
  if (flags.asJSON) return cli::printJSONFiltered(cmd.out(), cli::profileJSON(profile), flags);
  cmd.out() << fmt::format("saved profile {} with {} values\n", text::quote(name), profile.values.size());
  return Error();
}

// Two failures are kept apart: a store that cannot be read passes its own error back, while a
// store without the name gives notFound.
Result<cli::Profile> existingProfile(const cliutil::Env& env, std::string_view name) {
  Result<std::optional<cli::Profile>> profile = cli::GetProfile(env, name);
  if (!profile) return profile.error();
  if (!*profile) return notFound(name);
  return std::move(**profile);
}

Error runUse(Command& cmd, const cli::rootFlags& flags, const std::string& name) {
  Result<cli::Profile> profile = existingProfile(flags.env, name);
  if (!profile) return profile.error();
  if (flags.asJSON) return cli::printJSONFiltered(cmd.out(), cli::profileJSON(*profile), flags);
  std::string text = fmt::format("profile {}:\n", text::quote(name));
  if (!profile->description.empty()) text += fmt::format("  description: {}\n", profile->description);
  // Each value is printed as `--flag value`, in the key order of the profile's values. The
  // description line appears only when it is non-empty.
  for (const auto& [flag, value] : profile->values) text += fmt::format("  --{} {}\n", flag, value);
  cmd.out() << text;
  return Error();
}

Error runList(Command& cmd, const cli::rootFlags& flags) {
  Result<cli::profileStore> store = cli::loadProfileStore(flags.env);
  if (!store) return store.error();
  // The JSON rows carry name, description and field_count, where field_count is the number of
  // stored flag values. Both output forms walk store->profiles in its own order.
  if (flags.asJSON) {
    json::Value list = json::Value::array();
    for (const auto& [name, profile] : store->profiles) {
      json::Value row = json::Value::object();
      row.set("name", json::Value::string(name));
      row.set("description", json::Value::string(profile.description));
      row.set("field_count", json::Value::number(profile.values.size()));
      list.push(std::move(row));
    }
    return cli::printJSONFiltered(cmd.out(), list, flags);
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& [name, profile] : store->profiles) {
    rows.push_back({name, std::to_string(profile.values.size()), profile.description});
  }
  // Reached only when --json is off, so printTable's refusal of JSON output cannot trigger here.
  return printTable(cmd, flags, {"NAME", "FIELDS", "DESCRIPTION"}, rows);
}

Error runShow(Command& cmd, const cli::rootFlags& flags, const std::string& name) {
  Result<cli::Profile> profile = existingProfile(flags.env, name);
  if (!profile) return profile.error();
  // Output is always JSON, even without --json; printJSONFiltered still applies the other output
  // flags.
  return cli::printJSONFiltered(cmd.out(), cli::profileJSON(*profile), flags);
}

Error runDelete(Command& cmd, const cli::rootFlags& flags, const std::string& name) {
  Error updated = cli::updateProfileStore(flags.env, [&](cli::profileStore& store) {
    // The existence check runs before the --yes check, so deleting a missing profile reports not
    // found even without --yes. Either error returned from the callback is passed straight back by
    // runDelete.
    if (!store.profiles.contains(name)) return notFound(name);
    if (!flags.yes) {
      cmd.err() << fmt::format("refusing to delete {} without --yes\n", text::quote(name));
      return Error::make("confirmation required: pass --yes");
    }
    store.profiles.erase(name);
    return Error();
  });
  if (updated) return updated;
  // Text mode prints a confirmation line. JSON mode prints {"deleted": name}.
  if (!flags.asJSON) {
    cmd.out() << fmt::format("deleted profile {}\n", text::quote(name));
    return Error();
  }
  json::Value deleted = json::Value::object();
  deleted.set("deleted", json::Value::string(name));
  return cli::printJSONFiltered(cmd.out(), deleted, flags);
}

// A sub-command of one named profile.
std::unique_ptr<Command> namedProfileCmd(std::string use, std::string shortText, std::string example,
                                         Error (*run)(Command&, const cli::rootFlags&, const std::string&),
                                         const cli::rootFlags& flags) {
  // Used by use, show and delete. ArgRule::exactly(1) guarantees that args[0] exists when the
  // lambda runs. The run pointer is captured by value and flags by reference.
  auto cmd = std::make_unique<Command>(std::move(use), std::move(shortText));
  cmd->example = std::move(example);
  cmd->args = cmdline::ArgRule::exactly(1);
  cmd->run = [&flags, run](Command& c, const Args& args) { return run(c, flags, args[0]); };
  return cmd;
}

}  // namespace

std::unique_ptr<Command> newProfileSaveCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<Command>("save <name> [--<flag> <value> ...]",
                                       "Save the current invocation's non-default flags as a named profile");
  cmd->longText = std::string(kSaveLong);
  cmd->example = "  velmora-il-cli profile save my-defaults --json --compact";
  cmd->args = cmdline::ArgRule::exactly(1);
  cmdline::Flag& description =
      cmd->localFlags().stringVar(nullptr, "description", "", "Short description shown in 'profile list'");
  // The --description value is read when the command runs, not when it is built, and it becomes
  // the profile's description.
  cmd->run = [&flags, &description](Command& c, const Args& args) {
    return runSave(c, flags, args[0], description.stringValue());
  };
  return cmd;
}

std::unique_ptr<Command> newProfileUseCmd(cli::rootFlags& flags) {
  return namedProfileCmd(
      "use <name>", "Print the flag values a profile will apply (does not execute anything)",
      "  velmora-il-cli profile use my-defaults\n  velmora-il-cli profile use tonight-defaults --json", runUse, flags);
}

std::unique_ptr<Command> newProfileListCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<Command>("list", "List saved profiles");
  cmd->example = "  velmora-il-cli profile list\n  velmora-il-cli profile list --json";
  // Marked read-only; the command takes no arguments and lists every entry of the store.
  cli::markReadOnly(*cmd);
  cmd->run = [&flags](Command& c, const Args&) { return runList(c, flags); };
  return cmd;
}

std::unique_ptr<Command> newProfileShowCmd(cli::rootFlags& flags) {
  auto cmd = namedProfileCmd(
      "show <name>", "Show a profile's values as JSON",
      "  velmora-il-cli profile show my-defaults\n  velmora-il-cli profile show tonight-defaults --json", runShow,
      flags);
  // The shared builder is used first, and the read-only mark is added afterwards.
  cli::markReadOnly(*cmd);
  return cmd;
}

std::unique_ptr<Command> newProfileDeleteCmd(cli::rootFlags& flags) {
  // Deletion also needs --yes, which runDelete checks inside the store update.
  return namedProfileCmd(
      "delete <name>", "Remove a profile",
      "  velmora-il-cli profile delete my-defaults --yes\n  velmora-il-cli profile delete old-profile --yes --json",
      runDelete, flags);
}

std::unique_ptr<Command> newProfileCmd(cli::rootFlags& flags) {
  auto group = std::make_unique<Command>("profile", "Named sets of flags saved for reuse");
  group->longText = std::string(kGroupLong);
  // Runs only when `profile` is invoked without a sub-command. The five sub-commands are attached
  // in the order below.
  group->run = parentNoSubcommandRunE(&flags);
  group->addCommand(newProfileSaveCmd(flags));
  group->addCommand(newProfileUseCmd(flags));
  group->addCommand(newProfileListCmd(flags));
  group->addCommand(newProfileShowCmd(flags));
  group->addCommand(newProfileDeleteCmd(flags));
  return group;
}

}  // namespace vl::commands::account
