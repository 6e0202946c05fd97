/*
 * Builds the workflow group and its two subcommands. archive makes an uncached client, opens the
 * mirror for writing, optionally resets the sync state, runs syncResource for the one archived
 * resource, writes an outcome line to standard error, then prints a JSON summary or a text line.
 * status opens the same mirror read-only and lists stored counts per type with a total. Both take
 * the database path from dbPathFromFlag, so they look at the same file for the same --db and
 * environment.
 */
#include "commands/sync/workflow.h"

#include <fmt/core.h>

#include <chrono>
#include <ostream>

#include "cli/client_factory.h"
#include "cli/group.h"
#include "cli/root.h"
#include "cli/streams.h"
#include "commands/sync/offline.h"
#include "commands/sync/sync.h"
#include "text/quote.h"
#include "text/timestamp.h"

namespace vl::commands::sync {
namespace {

// The only resource archived, which is why both summaries report one resource.
constexpr std::string_view kArchivedResource = "workspaces";
// Passed as the page limit, which syncResource ignores.
constexpr int64_t kArchivePageLimit = 100;
constexpr std::string_view kDBUsage = "SQLite database file path (default: resolved data directory data.db)";

struct archiveOptions {
  std::string db;
  bool full = false;
};

// `open` is openMirrorAt for the writer, openMirrorToRead for a reader.
Result<std::unique_ptr<store::Store>> openArchive(
    const std::string& path, const cliutil::WarningWriter& warnings,
    Result<std::unique_ptr<store::Store>> (*open)(const std::string&, const cliutil::WarningWriter&)) {
  // The opener's error is wrapped with "opening store"; a success passes through.
  auto opened = open(path, warnings);
  if (!opened) return Error::context("opening store", opened.error());
  return opened;
}

// The outcome of the archived resource, one line (its message shown escaped, as the
// service wrote part of it); only a success adds to the total.
int64_t reportOutcome(std::ostream& err, const syncResult& r) {
  // Err is checked before Warn, so a result holding both prints only the error.
  if (r.Err) {
    err << fmt::format("  {}: error: {}\n", r.Resource, text::escapeControls(r.Err.message()));
    return 0;
  }
  if (r.Warn) {
    err << fmt::format("  {}: warning: {}\n", r.Resource, text::escapeControls(r.Warn.message()));
    return 0;
  }
  err << fmt::format("  {}: {} synced\n", r.Resource, r.Count);
  return r.Count;
}

Error runArchive(cmdline::Command& cmd, const cli::rootFlags& flags, const archiveOptions& opts) {
  auto c = cli::newClient(flags);
  if (!c) return c.error();
  client::Client& api = **c;
  api.NoCache = true;
  // An empty --db leaves the path to dbPathFromFlag.
  const std::string path = dbPathFromFlag(flags.env, opts.db);
  auto opened = openArchive(path, flags.env.warnings(), openMirrorAt);
  if (!opened) return opened.error();
  store::Store& s = **opened;
  // Under --json the output holds the final object alone.
  syncEvents events(flags.asJSON ? &cmd.err() : &cmd.out(), cmd.err(), flags.humanFriendly);
  // A dry run leaves the mirror as it found it, its sync state included.
  if (opts.full && !api.DryRun)
    ignoreError(s.SaveSyncState(kArchivedResource, "", 0),
                "a failed reset only costs the next run its incremental start");
  // Adapts the client to the getter interface syncResource expects.
  clientGetter getter(api);
  // No explicit start and no user parameters, so the start depends only on --full and the stored
  // state.
  syncResult result = syncResource(vl::Context(), getter, s, kArchivedResource, "", opts.full, kArchivePageLimit, false,
                                   nullptr, events);
  // The outcome line goes to standard error in both modes; an error or warning counts as zero
  // items.
  const int64_t total = reportOutcome(cmd.err(), result);
  // The sync's error or warning is not the command's return value; it appears in the outcome line
  // and the events, and the summary still prints.
  if (flags.asJSON) {
    return printIndentedJSON(
        cmd.out(),
        json::Value::object({{"resources_synced", json::Value::number(1)},
                             {"store_path", json::Value::string(path)},
                             {"timestamp", json::Value::string(text::formatRFC3339(std::chrono::system_clock::now()))},
                             {"total_items", json::Value::number(total)}}));
  }
  // The resource count is fixed at one.
  cmd.out() << fmt::format("Archived {} items across {} resources to {}\n", total, 1, path);
  return cli::outputError(cmd.out());
}

Error runStatus(cmdline::Command& cmd, const cli::rootFlags& flags, const std::string& db) {
  const std::string path = dbPathFromFlag(flags.env, db);
  auto opened = openArchive(path, flags.env.warnings(), openMirrorToRead);
  if (!opened) return opened.error();
  auto counts = (*opened)->Status();
  if (!counts) return counts.error();
  std::ostream& out = cmd.out();
  // JSON output prints the counts even when they are empty.
  if (flags.asJSON) {
    return printIndentedJSON(out, countsJSON(*counts));
  }
  // The empty notice applies only to text output.
  if (counts->empty()) {
    out << "No archived data. Run 'workflow archive' to sync.\n";
    return cli::outputError(out);
  }
  int64_t total = 0;
  out << "Archive Status:\n";
  for (const auto& [type, n] : *counts) {
    // Type names are left-aligned to 30 columns.
    out << fmt::format("  {:<30} {} items\n", type, n);
    total += n;
  }
  out << fmt::format("\n  Total: {} items\n  Store: {}\n", total, path);
  return cli::outputError(out);
}

}  // namespace

std::unique_ptr<cmdline::Command> newWorkflowArchiveCmd(cli::rootFlags& flags) {
  auto cmd =
      std::make_unique<cmdline::Command>("archive", "Sync all resources to local store for offline access and search");
  cmd->longText =
      "Archive fetches all syncable resources from the API and stores them in a\n"
      "local SQLite database. Supports incremental sync (only new data since last run)\n"
      "and full resync. After archiving, use 'search' for instant full-text search.";
  cmd->example =
      "  # Archive all resources\n  velmora-il-cli workflow archive\n\n"
      "  # Full re-archive (ignore previous sync state)\n  velmora-il-cli workflow archive --full";
  auto opts = std::make_shared<archiveOptions>();
  cmd->localFlags().stringVar(&opts->db, "db", "", std::string(kDBUsage)).completeFiles();
  cmd->localFlags().boolVar(&opts->full, "full", false, "Full re-archive (ignore previous sync state)");
  // Shared options keep the flag targets alive for the run lambda.
  cmd->run = [&flags, opts](cmdline::Command& self, const cmdline::Args&) { return runArchive(self, flags, *opts); };
  return cmd;
}

std::unique_ptr<cmdline::Command> newWorkflowStatusCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<cmdline::Command>("status", "Show local archive status and sync state for all resources");
  cmd->example =
      "  # Show archive status\n  velmora-il-cli workflow status\n\n"
      "  # Show status as JSON\n  velmora-il-cli workflow status --json";
  cli::markReadOnly(*cmd);
  auto db = std::make_shared<std::string>();
  cmd->localFlags().stringVar(db.get(), "db", "", std::string(kDBUsage)).completeFiles();
  cmd->run = [&flags, db](cmdline::Command& self, const cmdline::Args&) { return runStatus(self, flags, *db); };
  return cmd;
}

std::unique_ptr<cmdline::Command> newWorkflowCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<cmdline::Command>("workflow", "Compound workflows that combine multiple API operations");
  // The group and status are marked read-only; archive is not.
  cli::markReadOnly(*cmd);
  // Running the group without a subcommand goes to parentNoSubcommandRunE.
  cmd->run = parentNoSubcommandRunE(&flags);
  cmd->addCommand(newWorkflowArchiveCmd(flags));
  cmd->addCommand(newWorkflowStatusCmd(flags));
  return cmd;
}

}  // namespace vl::commands::sync
