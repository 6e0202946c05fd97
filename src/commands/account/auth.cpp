/*
 * Implements the auth group, which works only on the local configuration and credential files.
 * status loads the config and reports whether an Authorization header can be formed. set-token and
 * logout first take the update locks, then load, change and save the config, so that whole
 * sequence happens while the locks are held. set-token takes its token from the argument or from
 * standard input. Both set-token and logout report credential environment variables that remain
 * set. setup only prints instructions.
 */
#include "commands/account/auth.h"

#include <ostream>

#include "cli/errors.h"
#include "cli/group.h"
#include "cli/root.h"
#include "cli/streams.h"
#include "cli/table.h"
#include "cliutil/credentials.h"
#include "commands/account/shared.h"
#include "text/trim.h"

namespace vl::commands::account {
namespace {

using cmdline::Args;
using cmdline::Command;

constexpr std::string_view kExportLines =
    "  export VELMORA_API_TOKEN=\"your-token-here\"\n"
    "  export VELMORA_BEARER_AUTH=\"your-token-here\"\n";

// Wraps a load failure in cli::configErr so that callers report it as a configuration error and
// not as a plain failure.
Result<config::Config> loadConfig(const cli::rootFlags& flags) {
  Result<config::Config> cfg = config::Load(flags.env, flags.configPath);
  if (!cfg) return cli::configErr(cfg.error());
  return cfg;
}

// Callers keep the returned locks in a local variable for the whole of their load, change and save
// sequence.
Result<std::vector<cliutil::FileLock>> lockForUpdate(const cli::rootFlags& flags) {
  auto locks = config::LockForUpdate(flags.env, flags.configPath);
  if (!locks) return cli::configErr(locks.error());
  return locks;
}

Error runStatus(Command& cmd, const cli::rootFlags& flags) {
  Result<config::Config> cfg = loadConfig(flags);
  if (!cfg) return cfg.error();
  // Presence means an Authorization header can be built. "verified" below is always false, because
  // status never contacts the service.
  const bool present = !cfg->AuthHeader().empty();
  // Built in advance so that the JSON path and the text path both return the same auth error when
  // no credential is present.
  const Error missing = cli::authErr(Error::make("no credentials configured"));
  if (flags.asJSON) {
    json::Value status = json::Value::object();
    status.set("authenticated", json::Value::boolean(present));
    status.set("verified", json::Value::boolean(false));
    status.set("source", json::Value::string(cfg->AuthSource));
    status.set("config", json::Value::string(cfg->Path));
    if (Error err = printSortedJSON(cmd.out(), status, flags)) return err;
    // The JSON is printed before the error is returned, so scripts get the document and a failing
    // status together.
    return present ? Error() : missing;
  }
  if (!present) {
    cmd.out() << cli::red(flags, "Not authenticated") << "\n\nSet one of:\n\nOptional request credentials:\n"
              << kExportLines;
    return missing;
  }
  cmd.out() << cli::green(flags, "Credentials present (not verified)") << '\n'
            << fmt::format("  Source: {}\n  Config: {}\n", cfg->AuthSource, cfg->Path);
  return Error();
}

// A variable that will keep overriding a token stored now.
void warnAboutOverridingVars(Command& cmd, const cliutil::Env& env) {
  // Each set variable gets its own warning line on the error stream. The save has already
  // succeeded by then and is not undone.
  for (std::string_view var : kCredentialVars) {
    if (env.nonEmpty(var)) {
      cmd.err() << fmt::format("warning: {} is set and will still override the saved token\n", var);
    }
  }
}

// The token as given, or read from standard input (trimmed: `echo` adds a line
// end) when none is given or it is "-", so it stays out of shell history and
// process listings.
Result<std::string> tokenArgument(const Args& args) {
  // For example, "set-token abc" uses "abc" untrimmed. With no argument or with "-", piped input
  // "abc\n" becomes "abc".
  if (!args.empty() && args[0] != "-") return args[0];
  Result<std::string> input = cli::readAllStdin();
  if (!input) return input.error();
  return std::string(text::trimSpace(*input));
}

Error runSetToken(Command& cmd, const cli::rootFlags& flags, const Args& args) {
  Result<std::string> given = tokenArgument(args);
  if (!given) return given.error();
  const std::string& token = *given;
  // An empty token would clear the stored credentials while reporting a save.
  if (text::trimSpace(token).empty()) return cli::usageErr(Error::make("token must not be empty"));
  // The locks are taken before the load, so the config read here and the save below happen under
  // the same locks.
  auto locks = lockForUpdate(flags);
  if (!locks) return locks.error();
  Result<config::Config> cfg = loadConfig(flags);
  if (!cfg) return cfg.error();
  // The new token must be the one in effect, so every stored credential that
  // the Authorization header would prefer to it goes.
  cfg->AuthHeaderVal.clear();
  cfg->ClearStoredAPITokens();
  // The new token is passed in the third slot with the other slots empty, and the stored
  // TokenExpiry is passed back unchanged.
  if (Error err = cfg->SaveTokens("", "", token, "", cfg->TokenExpiry)) {
    return cli::configErr(Error::context("saving token", err));
  }
  warnAboutOverridingVars(cmd, flags.env);
  const std::string savedTo = credentialSavePath(*cfg);
  if (!flags.asJSON) {
    cmd.out() << fmt::format("Token saved to {}\n", savedTo);
    return Error();
  }
  json::Value saved = json::Value::object();
  saved.set("saved", json::Value::boolean(true));
  saved.set("config_path", json::Value::string(cfg->Path));
  // credentials_path is left out when the external store manages credentials. In that case savedTo
  // would just repeat the config path.
  if (!cfg->KeeploftManagedByExternalStore()) saved.set("credentials_path", json::Value::string(savedTo));
  return printSortedJSON(cmd.out(), saved, flags);
}

Error runLogout(Command& cmd, const cli::rootFlags& flags) {
  auto locks = lockForUpdate(flags);
  if (!locks) return locks.error();
  Result<config::Config> cfg = loadConfig(flags);
  if (!cfg) return cfg.error();
  // The tokens are cleared before the environment is checked, so logout empties the files even
  // when a variable will keep supplying a credential.
  if (Error err = cfg->ClearTokens()) return cli::configErr(Error::context("clearing tokens", err));
  std::string stillSet;
  // Only the first variable that is set, in kCredentialVars order, is reported.
  for (std::string_view var : kCredentialVars) {
    if (stillSet.empty() && flags.env.nonEmpty(var)) stillSet = var;
  }
  if (flags.asJSON) {
    json::Value cleared = json::Value::object();
    cleared.set("cleared", json::Value::boolean(true));
    if (!stillSet.empty()) cleared.set("note", json::Value::string(stillSet + " env var is still set"));
    return printSortedJSON(cmd.out(), cleared, flags);
  }
  if (stillSet.empty()) {
    cmd.out() << "Logged out. Credentials cleared.\n";
  } else {
    cmd.out() << fmt::format("Config cleared. Note: {} env var is still set.\n", stillSet);
  }
  return Error();
}

}  // namespace

// Falls back to the config path when the credentials path cannot be resolved, so the message
// always names some file.
std::string credentialSavePath(const config::Config& cfg) {
  if (cfg.KeeploftManagedByExternalStore()) return cfg.Path;
  Result<std::string> path = cliutil::credentialsPath(cfg.Environment);
  return path ? *path : cfg.Path;
}

std::unique_ptr<Command> newAuthSetupCmd(cli::rootFlags&) {
  auto cmd =
      std::make_unique<Command>("setup", "Print steps for obtaining a credential (use --launch to open the URL)");
  cmd->example = "  velmora-il-cli auth setup\n  velmora-il-cli auth setup --launch";
  cmdline::Flag& launch =
      cmd->localFlags().boolVar(nullptr, "launch", false, "Open the setup URL in your default browser");
  // --launch only prints a notice to the error stream, because there is no URL to open. The
  // command still succeeds.
  cmd->run = [&launch](Command& c, const Args&) {
    c.out() << "No setup URL is configured for this CLI; check the API's docs.\n\nSet one of:\n" << kExportLines;
    if (launch.boolValue()) c.err() << "no setup URL configured; cannot launch\n";
    return Error();
  };
  return cmd;
}

std::unique_ptr<Command> newAuthStatusCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<Command>("status", "Show authentication status");
  cmd->example = "  velmora-il-cli auth status";
  cmd->run = [&flags](Command& c, const Args&) { return runStatus(c, flags); };
  return cmd;
}

std::unique_ptr<Command> newAuthSetTokenCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<Command>("set-token [token]", "Save an API token to the credentials file");
  cmd->longText =
      "Save an API token to the credentials file.\n\n"
      "Without a token, or with \"-\", the token is read from standard input, so that it\n"
      "stays out of shell history and process listings.";
  cmd->example =
      "  echo \"$VELMORA_TOKEN\" | velmora-il-cli auth set-token\n"
      "  velmora-il-cli auth set-token YOUR_TOKEN_HERE";
  // At most one argument is allowed: the token itself or "-".
  cmd->args = cmdline::ArgRule::atMost(1);
  cmd->run = [&flags](Command& c, const Args& args) { return runSetToken(c, flags, args); };
  return cmd;
}

std::unique_ptr<Command> newAuthLogoutCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<Command>("logout", "Clear stored credentials");
  cmd->example = "  velmora-il-cli auth logout";
  cmd->run = [&flags](Command& c, const Args&) { return runLogout(c, flags); };
  return cmd;
}

std::unique_ptr<Command> newAuthCmd(cli::rootFlags& flags) {
  auto group = std::make_unique<Command>("auth", "Manage authentication for Velmora");
  // Running auth with no subcommand goes to parentNoSubcommandRunE, given the root flags.
  group->run = parentNoSubcommandRunE(&flags);
  group->addCommand(newAuthSetupCmd(flags));
  group->addCommand(newAuthStatusCmd(flags));
  group->addCommand(newAuthSetTokenCmd(flags));
  group->addCommand(newAuthLogoutCmd(flags));
  return group;
}

}  // namespace vl::commands::account
