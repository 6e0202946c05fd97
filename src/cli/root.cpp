/*
 * Builds the root command and binds the persistent global flags to the single rootFlags record.
 * persistentPreRun then prepares each run in a fixed order: warnings writer, home override,
 * profile, delivery, agent defaults, number checks and data source. executeCommandLine runs the
 * framework, adds a did-you-mean hint for an unknown flag and marks usage errors. Execute and
 * runMain tie this to the process's streams, environment and exit code.
 */
#include "cli/root.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostream>

#include <fmt/format.h>

#include "cli/errors.h"
#include "cli/profile_store.h"
#include "cli/streams.h"
#include "cliutil/env.h"
#include "cliutil/paths.h"
#include "cliutil/text.h"
#include "cmdline/usage_error.h"
#include "text/quote.h"
#include "text/suggest.h"

namespace vl::cli {

namespace {

using cmdline::Command;
using namespace std::chrono_literals;

constexpr std::string_view kShort =
    "Velmora CLI — Every Velmora feature on the command line, plus a local mirror that unlocks credit trends, handoff "
    "triage, conversati…";

// Help text is kShort, then one line per command that has a highlight, then a fixed footer; path
// "a b" with highlight "x" gives "  • a b   x".
std::string longText(std::span<const CommandRow> commands) {
  std::string text(kShort);
  text += "\n\nHighlights (not in the official API docs):\n";
  for (const CommandRow& c : commands) {
    if (!c.highlight.empty()) text += fmt::format("  • {}   {}\n", c.path, c.highlight);
  }
  text +=
      "\n"
      "Agent mode: add --agent to any command for JSON output + non-interactive mode.\n"
      "Health check: run 'velmora-il-cli doctor' to verify auth and connectivity.\n"
      "See README.md or the bundled SKILL.md for recipes.";
  return text;
}

// The flags are persistent, so every subcommand parses them into the same rootFlags fields that
// its code reads.
void addGlobalFlags(cmdline::FlagSet& fs, rootFlags& f) {
  fs.boolVar(&f.asJSON, "json", false, "Output as JSON");
  fs.boolVar(&f.compact, "compact", false,
             "Return only key fields (id, name, status, timestamps) for minimal token usage");
  fs.boolVar(&f.csv, "csv", false, "Output as CSV (table and array responses)");
  fs.boolVar(&f.plain, "plain", false, "Output as plain tab-separated text");
  fs.boolVar(&f.quiet, "quiet", false, "Bare output, one value per line");
  fs.stringVar(&f.configPath, "config", "", "Config file path").completeFiles();
  fs.stringVar(&f.homePath, "home", "", "Root directory for config, data, state, and cache files").completeFiles();
  fs.durationVar(&f.timeout, "timeout", 60s, "Request timeout");
  fs.boolVar(&f.dryRun, "dry-run", false, "Show request without sending");
  fs.boolVar(&f.noCache, "no-cache", false, "Bypass response cache");
  fs.boolVar(&f.noInput, "no-input", false, "Disable all interactive prompts (for CI/agents)");
  fs.boolVar(&f.idempotent, "idempotent", false, "Treat already-existing create results as a successful no-op");
  fs.boolVar(&f.ignoreMissing, "ignore-missing", false, "Treat missing delete targets as a successful no-op");
  fs.stringVar(&f.selectFields, "select", "",
               "Comma-separated fields to include in output (e.g. --select id,name,status)");
  fs.boolVar(&f.yes, "yes", false, "Skip confirmation prompts (for agents and scripts)");
  fs.boolVar(&f.noColor, "no-color", false, "Disable colored output");
  fs.boolVar(&f.humanFriendly, "human-friendly", false, "Enable colored output and rich formatting");
  fs.boolVar(&f.agent, "agent", false,
             "Set all agent-friendly defaults (--json --compact --no-input --no-color --yes)");
  fs.boolVar(
      &f.allowPartialFailure, "allow-partial-failure", false,
      "Downgrade response-body partial-failure (e.g. partialFailureError) to a warning instead of a non-zero exit");
  fs.stringVar(
        &f.dataSource, "data-source", "auto",
        "Data source for read commands: auto (live with local fallback), live (API only), local (synced data only)")
      .setChoices({"auto", "live", "local"});
  fs.durationVar(&f.maxAge, "max-age", 30min,
                 "Maximum acceptable age of local-store data before a stderr hint suggests sync; 0 disables");
  fs.stringVar(&f.profileName, "profile", "", "Apply values from a saved profile (see 'velmora-il-cli profile list')");
  fs.stringVar(&f.deliverSpec, "deliver", "", "Route output to a sink: stdout (default), file:<path>, webhook:<url>")
      .setChoices({"stdout", "file:", "webhook:"})
      .completeFiles("file:");
  fs.float64Var(&f.rateLimit, "rate-limit", 0, "Max requests per second (0 to disable)");
}

Error applyProfile(Command& cmd, const cliutil::Env& env, const std::string& name) {
  Result<std::optional<Profile>> profile = GetProfile(env, name);
  if (!profile) return profile.error();
  // The double dereference unwraps the Result and then the optional to reach the Profile.
  if (*profile) return ApplyProfileToFlags(cmd, &**profile);
  // A store that cannot be read also yields no names, so that case gets the "no profiles saved
  // yet" hint.
  std::vector<std::string> names = ListProfileNames(env);
  if (!names.empty()) {
    return Error::make(fmt::format("profile {} not found; available: {}", text::quote(name), fmt::join(names, ", ")));
  }
  return Error::make(
      fmt::format("profile {} not found (no profiles saved yet; run '{} profile save <name> --<flag> <value>')",
                  text::quote(name), cmd.root().name()));
}

// --agent switches these on unless the command line gave them.
void applyAgentDefaults(Command& cmd, rootFlags& f) {
  // --agent covers only these five booleans; the other flags keep their own defaults.
  const std::pair<std::string_view, bool*> defaults[] = {
      {"json", &f.asJSON}, {"compact", &f.compact}, {"no-input", &f.noInput}, {"yes", &f.yes}, {"no-color", &f.noColor},
  };
  for (const auto& [name, target] : defaults) {
    const cmdline::Flag* flag = cmd.lookupFlag(name);
    // A flag the command line set keeps its value, so `--agent --json=false` leaves asJSON false.
    if (!flag || !flag->changed()) *target = true;
  }
}

// A time or a rate below zero, or a rate that is no number, has no meaning; zero
// keeps its own (no time-out, no hint, no limiter).
Error checkGlobalNumbers(const Command& cmd, const rootFlags& f) {
  // The message quotes the flag's text as given, so `--timeout -5s` is reported against
  // "--timeout" with the text it was given.
  auto invalid = [&](std::string_view name, std::string_view why) {
    const cmdline::Flag* flag = cmd.lookupFlag(name);
    std::string value = flag ? flag->valueText() : "";
    return usageErr(Error::make(fmt::format("invalid argument {} for {} flag: {}", text::quote(value),
                                            text::quote(fmt::format("--{}", name)), why)));
  };
  if (f.timeout < text::Duration::zero()) return invalid("timeout", "must not be negative");
  if (f.maxAge < text::Duration::zero()) return invalid("max-age", "must not be negative");
  // Tested before the sign check, because NaN compares false with zero and would otherwise pass;
  // infinity is also rejected here.
  if (!std::isfinite(f.rateLimit)) return invalid("rate-limit", "must be a finite number");
  if (f.rateLimit < 0) return invalid("rate-limit", "must not be negative");
  return Error();
}

// Runs before every command, in this order.
Error persistentPreRun(Command& cmd, rootFlags& f) {
  // First, so that the warnings of the profile lookup already reach the command's writer.
  std::ostream& errWriter = cmd.err();
  // The writer holds a reference to the command's error stream, so warnings follow any stream set
  // on the command.
  f.env.setWarnings(cliutil::WarningWriter([&errWriter](std::string_view text) { errWriter << text; }));
  // Set before the profile lookup, because the profile store resolves its paths through this same
  // env.
  Result<std::string> home = cliutil::CheckHomeOverride(f.env, f.homePath);
  if (!home) return home.error();
  f.env.setHomeOverride(std::move(*home));
  // The profile comes before delivery, so that a saved --deliver takes effect.
  if (!f.profileName.empty()) {
    if (Error err = applyProfile(cmd, f.env, f.profileName)) return err;
  }
  if (Error err = setUpDelivery(cmd, f)) return err;
  if (f.agent) applyAgentDefaults(cmd, f);
  // Runs after the profile, so numbers that come from a saved profile are checked as well.
  if (Error err = checkGlobalNumbers(cmd, f)) return err;
  // This is a plain error, not a usage error like the number checks above.
  if (f.dataSource != "auto" && f.dataSource != "live" && f.dataSource != "local") {
    return Error::make(
        fmt::format("invalid --data-source value {}: must be auto, live, or local", text::quote(f.dataSource)));
  }
  return Error();
}

Error withFlagHint(Command& root, Error err) {
  const auto* usage = err.as<cmdline::UsageError>();
  if (!usage || usage->unknownFlag.empty()) return err;
  std::string suggestion = suggestFlag(usage->unknownFlag, root);
  // The hint is printed to root's error writer and also appended to the returned message, so it
  // shows even when only the error is reported.
  if (suggestion.empty()) return err;
  std::string hint = fmt::format("hint: did you mean --{}?", suggestion);
  root.err() << hint << '\n';
  std::string hinted = err.message() + "\n" + hint;
  return Error::wrap(std::move(hinted), std::move(err));
}

}  // namespace

std::unique_ptr<Command> newRootCmd(rootFlags& flags, std::span<const CommandRow> commands) {
  auto root = std::make_unique<Command>("velmora-il-cli", std::string(kShort));
  root->longText = longText(commands);
  root->silenceUsage = true;
  root->version = kVersion;
  root->versionTemplate = "velmora-il-cli {{ .Version }}\n";
  addGlobalFlags(root->persistentFlags(), flags);
  // The lambda keeps a reference to `flags`, so the record must outlive the root; Execute keeps
  // both in one scope.
  root->persistentPreRun = [&flags](Command& cmd, const cmdline::Args&) { return persistentPreRun(cmd, flags); };
  // Only the span is kept, so the caller's command rows must stay alive for the whole run.
  flags.commands = commands;
  registerCommandRows(*root, flags, commands);
  root->addCommand(newVersionCmd());
  return root;
}

Error executeCommandLine(Command& root, const cmdline::Args& args) {
  Error err = root.execute(args);
  if (!err) return err;
  // The hint is added before the usage check, and because wrapping keeps the cause, the check
  // below still finds the UsageError.
  err = withFlagHint(root, std::move(err));
  if (isUsageError(err)) return usageErr(std::move(err));
  return err;
}

Error Execute(const cmdline::Args& args, cliutil::Env env, std::span<const CommandRow> commands) {
  rootFlags flags;
  flags.env = std::move(env);
  std::unique_ptr<Command> root = newRootCmd(flags, commands);
  root->setOut(&processStdout());
  // The error stream flushes standard output before each write, so output and messages appear in
  // the order they were made.
  root->setErr(&processStderr());
  return executeAndDeliver(*root, flags, args, processStderr());
}

int runMain(int argc, char** argv, std::span<const CommandRow> commands) {
  guardStandardDescriptors();
  // Skips argv[0] if there is one; with argc 0 the argument list is empty.
  cmdline::Args args(argv + std::min(argc, 1), argv + argc);
  Error err = Execute(args, cliutil::Env::process(), commands);
  // Standard output is buffered, so it is flushed before the process exits with the code.
  processStdout().flush();
  return exitCodeOf(err);
}

bool isUsageError(const Error& err) { return err.as<cmdline::UsageError>() != nullptr; }

std::string suggestFlag(std::string_view typed, const Command& cmd) {
  // Every leading dash is removed, so "--jsn" is compared as "jsn" and "---" as an empty name.
  typed.remove_prefix(std::min(typed.find_first_not_of('-'), typed.size()));
  std::vector<std::string_view> names;
  // Own flags come before inherited ones, so when closestName must pick between candidates, the
  // order it sees them in is own first.
  for (const std::vector<cmdline::Flag*>& flags : {cmd.ownFlags(), cmd.inheritedFlags()}) {
    for (const cmdline::Flag* flag : flags) names.push_back(flag->name());
  }
  return std::string(text::closestName(typed, names));
}

}  // namespace vl::cli
