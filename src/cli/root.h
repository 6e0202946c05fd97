// The spine of the program: the root command with its global flags and the
// pre-run every command passes through, the flags record that carries their
// values to every command, and the run of one command line.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/command_rows.h"
#include "cli/deliver.h"
#include "cliutil/env.h"
#include "cmdline/command.h"
#include "text/duration.h"

namespace vl::cli {

inline constexpr std::string_view kVersion = "1.0.0";

// The global flags of one run. Execute makes exactly one; every command keeps a
// pointer to it and reads it when it runs.
struct rootFlags {
  bool asJSON = false;
  bool compact = false;
  bool csv = false;
  bool plain = false;
  bool quiet = false;
  bool dryRun = false;
  bool noCache = false;
  bool noInput = false;
  bool idempotent = false;
  bool ignoreMissing = false;
  bool yes = false;
  bool agent = false;
  bool allowPartialFailure = false;
  std::string selectFields{};
  std::string configPath{};
  std::string homePath{};
  std::string profileName{};
  std::string deliverSpec{};
  text::Duration timeout{};
  double rateLimit = 0;
  text::Duration maxAge{};
  bool noColor = false;        // --no-color
  bool humanFriendly = false;  // --human-friendly: colour and English progress lines
  std::string dataSource{};
  // The --deliver copy of the command's output (only for a sink other than
  // standard output) and the parsed sink.
  std::shared_ptr<deliverTee> deliverBuf{};
  DeliverSink deliverSink{};
  // The environment variables the run sees.
  cliutil::Env env{};
  // The program's commands, as the root registered them.
  std::span<const CommandRow> commands{};
};

// The root with its global flags and pre-run, the program's `commands` (their
// highlights in its help; the families live above the framework, so the entry
// point hands them in) and `version` last.
std::unique_ptr<cmdline::Command> newRootCmd(rootFlags& flags, std::span<const CommandRow> commands = {});
std::unique_ptr<cmdline::Command> newVersionCmd();

// Runs one command line (without the program name) on the process's streams.
Error Execute(const cmdline::Args& args, cliutil::Env env, std::span<const CommandRow> commands);
// The part of Execute after the tree is built: the framework's run, the hint for a
// mistyped long flag (on root's error writer) and usage errors as exit code 2.
Error executeCommandLine(cmdline::Command& root, const cmdline::Args& args);

// The entry point: runs argv in the process's environment, flushes standard output
// and returns the exit code.
int runMain(int argc, char** argv, std::span<const CommandRow> commands);

// True for the command-line framework's usage errors and the commands' own missing
// required flags (requiredFlagErr), whatever wraps them.
bool isUsageError(const Error& err);

// The flag of `cmd` closest to the typed text (own flags, then inherited, each in
// name order: text::closestName), or "".
std::string suggestFlag(std::string_view typed, const cmdline::Command& cmd);

}  // namespace vl::cli
