// The `sync` command: flags, the run in its fixed order, the worker pool of the
// top-level resources, the dependent pass, the summary and the exit policy.
#include "commands/sync/sync.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <exception>
#include <thread>

#include <fmt/core.h>

#include "cli/api_errors.h"
#include "cli/client_factory.h"
#include "cli/data_source.h"
#include "cli/errors.h"
#include "cli/root.h"
#include "cliutil/verify_env.h"
#include "commands/sync/sync_dependents.h"
#include "commands/sync/sync_events.h"
#include "commands/sync/sync_tables.h"
#include "commands/sync/sync_user_params.h"
#include "text/quote.h"
#include "text/timestamp.h"
#include "text/trim.h"

namespace vl::commands::sync {

namespace {

using Clock = std::chrono::steady_clock;

// Workers used when --concurrency is below 1, as well as by default.
constexpr int64_t kDefaultWorkers = 4;
// Page cap per resource when IRONLEAF_DOGFOOD is "1" and --max-pages was not given.
constexpr int64_t kDogfoodPageLimit = 10;

constexpr std::string_view kSyncLong =
    "Sync data from the API into a local SQLite database. Supports resumable\n"
    "incremental sync (only fetches new data since last sync) and full resync.\n"
    "Once synced, use the 'search' command for instant full-text search.\n"
    "\n"
    "Exit codes & warnings:\n"
    "  Resources the API denies access to (HTTP 403, or HTTP 400 with an\n"
    "  access-policy body) are reported as warnings rather than failing the run:\n"
    "  each emits a sync_warning line with status, reason and message, and the\n"
    "  run ends with a final sync_summary line.\n"
    "  The exit code is 0 when at least one resource synced and no resource flagged in\n"
    "  the spec as critical (x-critical: true) failed; tolerated failures emit a\n"
    "  sync_warning with reason exit_policy_default_changed.\n"
    "  --strict exits non-zero on any per-resource failure. Exit is always\n"
    "  non-zero when every selected resource failed, regardless of --strict.\n"
    "\n"
    "Resource scoping:\n"
    "  --resources runs the named top-level resources, plus any parent-keyed\n"
    "  dependent whose own name is listed OR whose parent table is listed.\n"
    "  No flag turns this cascade off.\n"
    "\n"
    "  A dependent listed on its own runs against the parent rows that an\n"
    "  earlier sync stored; with an empty parent table it is skipped.";

constexpr std::string_view kSyncExample =
    "  # Sync all resources\n"
    "  velmora-il-cli sync\n"
    "\n"
    "  # Sync specific resources only\n"
    "  velmora-il-cli sync --resources channels,messages\n"
    "\n"
    "  # Full resync (ignore previous checkpoint)\n"
    "  velmora-il-cli sync --full\n"
    "\n"
    "  # Incremental sync: only records from the last 7 days\n"
    "  velmora-il-cli sync --since 7d\n"
    "\n"
    "  # Parallel sync with 8 workers\n"
    "  velmora-il-cli sync --concurrency 8\n"
    "\n"
    "  # Latest-only: refresh head of each resource, no historical backfill\n"
    "  velmora-il-cli sync --latest-only";

// The command's own flags.
struct syncOptions {
  std::vector<std::string> resources;
  bool full = false;
  std::string since{};
  int64_t concurrency = kDefaultWorkers;
  std::string dbPath;
  // Copied to syncSettings.pageLimit, where the dogfood or latest-only rules may replace it.
  int64_t maxPages = 0;
  bool latestOnly = false;
  bool strict = false;
  // Raw strings from --param, --resource-param and --global-param, parsed together by
  // parseSyncUserParams.
  std::vector<std::string> params;
  std::vector<std::string> resourceParams;
  std::vector<std::string> globalParams;
  // Set by newSyncCmd before any run, so runSync can tell an explicit --max-pages, even 0, from
  // the default.
  cmdline::Flag* maxPagesFlag = nullptr;
};

// What the run passes to every resource.
struct syncSettings {
  // An RFC 3339 time when --since was given, otherwise empty.
  std::string since{};
  bool full = false;
  int64_t pageLimit = 0;
  bool latestOnly = false;
  // Points at the parameters runSync parsed, which outlive both passes.
  const syncUserParams* params = nullptr;
};

// The outcome of the run so far; only the run function touches it.
struct syncTally {
  int64_t success = 0;
  int64_t warned = 0;
  int64_t errored = 0;
  // Errored resources listed in criticalSyncResources; each is also counted in errored.
  int64_t critical = 0;
  int64_t records = 0;
  // The first placeholder-credential error seen; exitPolicy reports it ahead of every other
  // outcome.
  Error placeholder;
};

// Skipped results change no count and print nothing. An error outranks a warning on the same
// result, and only clean results add to records. Error and warning text has its control characters
// escaped.
void classify(const syncResult& r, syncTally& tally, syncEvents& events) {
  if (r.Skipped) return;
  if (r.Err) {
    events.say(fmt::format("  {}: error: {}\n", r.Resource, text::escapeControls(r.Err.message())));
    if (!tally.placeholder && r.Err.is(client::ErrAuthPlaceholderCredential())) tally.placeholder = r.Err;
    if (criticalSyncResources.contains(r.Resource)) ++tally.critical;
    ++tally.errored;
  } else if (r.Warn) {
    events.say(fmt::format("  {}: warning: {}\n", r.Resource, text::escapeControls(r.Warn.message())));
    ++tally.warned;
  } else {
    events.say(fmt::format("  {}: {} synced (done)\n", r.Resource, r.Count));
    ++tally.success;
    tally.records += r.Count;
  }
}

// Results of the worker pool, in the order they are finished.
class resultQueue {
 public:
  void push(syncResult r) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      results_.push_back(std::move(r));
    }
    // Notifying after the lock is released lets the woken reader take it at once.
    ready_.notify_one();
  }
  // Blocks until a result is queued; runTopLevel calls it once per name, matching the one push
  // each name gets.
  syncResult pop() {
    std::unique_lock<std::mutex> lock(mu_);
    ready_.wait(lock, [&] { return !results_.empty(); });
    syncResult r = std::move(results_.front());
    results_.pop_front();
    return r;
  }

 private:
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<syncResult> results_;
};

// syncResource that turns anything thrown into the resource's error, so that every
// queued name yields exactly one result.
syncResult syncOneResource(const vl::Context& ctx, rateLimitedGetter& getter, store::Store& s, const std::string& name,
                           const syncSettings& settings, syncEvents& events) {
  try {
    return syncResource(ctx, getter, s, name, settings.since, settings.full, settings.pageLimit, settings.latestOnly,
                        settings.params, events);
  } catch (const std::exception& e) {
    return {.Resource = name, .Err = Error::make(fmt::format("syncing {}: {}", name, e.what()))};
  } catch (...) {
    return {.Resource = name, .Err = Error::make(fmt::format("syncing {}: unexpected failure", name))};
  }
}

// Runs the queued names on `workers` threads and classifies each result as it arrives.
void runTopLevel(const vl::Context& ctx, rateLimitedGetter& getter, store::Store& s,
                 const std::vector<std::string>& names, int64_t workers, const syncSettings& settings,
                 syncEvents& events, syncTally& tally) {
  // fetch_add hands each index to exactly one worker; a worker stops at the first index past the
  // end.
  std::atomic<size_t> next{0};
  resultQueue results;
  // More threads than names would only wait for work that never comes.
  const auto threads = static_cast<size_t>(std::min<int64_t>(workers, static_cast<int64_t>(names.size())));
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (size_t i = 0; i < threads; ++i) {
    // Captures by reference; every captured local outlives the threads because they are joined
    // before the function returns.
    pool.emplace_back([&] {
      for (size_t at; (at = next.fetch_add(1)) < names.size();) {
        results.push(syncOneResource(ctx, getter, s, names[at], settings, events));
      }
    });
  }
  // Only this thread classifies, so the tally needs no lock; results are classified in the order
  // they finish, not the order named. With no names no thread starts and nothing is popped.
  for (size_t i = 0; i < names.size(); ++i) classify(results.pop(), tally, events);
  for (std::thread& t : pool) t.join();
}

// The resource count leaves skipped results out. Milliseconds go into the JSON and tenths of a
// second into the text. Example: 1234 records from 3 resources in 2.345 s with none warned print
// "Sync complete: 1234 records across 3 resources (2.3s)".
void printSummary(const syncTally& tally, Clock::duration elapsed, syncEvents& events) {
  const int64_t resources = tally.success + tally.warned + tally.errored;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  const double seconds = std::chrono::duration<double>(elapsed).count();
  events.report(summaryJSON(tally.records, resources, tally.success, tally.warned, tally.errored, ms),
                tally.warned == 0 ? fmt::format("Sync complete: {} records across {} resources ({:.1f}s)\n",
                                                tally.records, resources, seconds)
                                  : fmt::format("Sync complete: {} records across {} resources ({} warned, {:.1f}s)\n",
                                                tally.records, resources, tally.warned, seconds));
}

// Checks in a fixed order: a placeholder credential, then --strict with any error, then critical
// failures, then no success at all, which names insufficient access when only warnings occurred.
// Otherwise the run succeeds, and any tolerated errors get an exit-policy event first.
Error exitPolicy(const syncTally& tally, bool strict, const cli::rootFlags& flags, syncEvents& events) {
  if (tally.placeholder) return cli::classifyAPIError(tally.placeholder, &flags);
  if (strict && tally.errored > 0) return Error::make(fmt::format("{} resource(s) failed to sync", tally.errored));
  if (tally.critical > 0) return Error::make(fmt::format("{} critical resource(s) failed to sync", tally.critical));
  if (tally.success == 0) {
    if (tally.warned > 0 && tally.errored == 0) {
      return Error::make(fmt::format("{} resource(s) skipped due to insufficient access", tally.warned));
    }
    return Error::make(fmt::format("{} resource(s) failed to sync", tally.errored));
  }
  if (tally.errored > 0) {
    events.report(exitPolicyJSON(tally.errored),
                  fmt::format("warning: {} resource(s) failed but exit code is 0 because the new default treats "
                              "non-critical failures as warnings. Pass --strict to restore the old behavior, or "
                              "annotate critical resources with x-critical: true.\n",
                              tally.errored));
  }
  return Error();
}

// Saves an empty cursor and 0 for the resource; a failure is ignored.
void resetSyncState(store::Store& s, std::string_view name) {
  ignoreError(s.SaveSyncState(name, "", 0), "a reset that fails leaves the previous checkpoint, as before");
}

// Fixed order: parse the user parameters, set up event output, build the client with caching off
// and its warnings routed through the events, open the store, then validate names, reset
// checkpoints and derive the settings before the top-level pool and the dependent pass run.
Error runSync(cmdline::Command& cmd, cli::rootFlags& flags, const syncOptions& opts) {
  auto params = parseSyncUserParams(opts.params, opts.resourceParams, opts.globalParams);
  if (!params) return cli::usageErr(params.error());
  // The workers share the client and the store: their warnings and retry lines take
  // the lock of the event lines.
  syncEvents events(&cmd.out(), cmd.err(), flags.humanFriendly);
  auto c = cli::newClient(flags);
  if (!c) return c.error();
  client::Client& api = **c;
  api.NoCache = true;
  api.setWarnings(events.warnings());
  const vl::Context ctx;
  const std::string dbPath = opts.dbPath.empty() ? cli::defaultDBPath(flags.env, "velmora-il-cli") : opts.dbPath;
  auto opened = store::Store::OpenWithContext(ctx, dbPath, events.warnings());
  if (!opened) return Error::context("opening local database", opened.error());
  store::Store& s = **opened;

  const std::vector<std::string>& explicitList = opts.resources;
  // Without --resources only "workspaces" is queued at the top level; the empty explicit list
  // still goes to the dependent pass, which decides from it which dependents run.
  const std::vector<std::string> queued = explicitList.empty() ? std::vector<std::string>{"workspaces"} : explicitList;
  // This checks the resource names used in the parameters; the --resources names are not checked
  // here.
  if (Error err = params->validateResourceNames(knownSyncResources())) return cli::usageErr(err);
  // --full clears the checkpoints of the queued top-level names only, and not on a dry run, so a
  // preview leaves stored state as it was.
  if (opts.full && !api.DryRun) {
    for (const std::string& name : queued) resetSyncState(s, name);
  }
  // since is filled below, once the flag has parsed.
  syncSettings settings{.full = opts.full, .pageLimit = opts.maxPages, .params = &*params};
  // An explicitly set --max-pages, even 0, keeps the dogfood cap off.
  if (flags.env.get("IRONLEAF_DOGFOOD") == "1" && !opts.maxPagesFlag->changed()) {
    settings.pageLimit = kDogfoodPageLimit;
  }
  // Latest-only without --since caps every resource at one page, overriding --max-pages and the
  // dogfood cap, and clears a saved cursor only where one exists, never on a dry run. With --since
  // it only warns and leaves latestOnly off.
  if (opts.latestOnly && opts.since.empty()) {
    settings.pageLimit = 1;
    settings.latestOnly = true;
    for (const std::string& name : queued) {
      auto state = s.GetSyncState(name);
      if (!api.DryRun && state && !state->cursor.empty()) resetSyncState(s, name);
    }
  } else if (opts.latestOnly) {
    events.say("warning: --latest-only ignored because --since is set; --since takes precedence\n");
  }
  if (!opts.since.empty()) {
    // Measured back from the wall clock at this moment and stored as RFC 3339 text.
    auto since = parseSinceDuration(opts.since, std::chrono::system_clock::now());
    if (!since) {
      return Error::wrap(fmt::format("invalid --since value {}: {}", text::quote(opts.since), since.error().message()),
                         since.error());
    }
    settings.since = text::formatRFC3339(*since);
  }
  // A verification environment forces a single worker whatever --concurrency says.
  int64_t workers = opts.concurrency < 1 ? kDefaultWorkers : opts.concurrency;
  if (cliutil::IsVerifyEnv(flags.env)) workers = 1;

  const auto start = Clock::now();
  clientGetter getter(api);
  syncTally tally;
  // The dependent pass starts only after the pool has joined, so it sees rows the top-level
  // resources stored in this run; its results go through the same classify on this thread.
  runTopLevel(ctx, getter, s, queued, workers, settings, events, tally);
  for (const syncResult& r : syncDependentResources(ctx, getter, s, settings.since, settings.full, settings.pageLimit,
                                                    settings.latestOnly, explicitList, settings.params, events)) {
    classify(r, tally, events);
  }
  // The elapsed time covers both passes.
  printSummary(tally, Clock::now() - start, events);
  return exitPolicy(tally, opts.strict, flags, events);
}

}  // namespace

// Accepts digits followed by one unit letter, m, h, d or w, after trimming; no sign, fraction or
// inner space. Example: "7d" gives n 7 and a unit of 86400, so now minus 604800 seconds. "d" and
// "7" are too short, and "7x" has no known unit.
Result<std::chrono::system_clock::time_point> parseSinceDuration(std::string_view value,
                                                                 std::chrono::system_clock::time_point now) {
  std::string_view trimmed = text::trimSpace(value);
  const auto expected = [] { return Error::make("expected format like 7d, 24h, 1w, or 30m"); };
  if (trimmed.size() < 2) return expected();
  std::string_view digits = trimmed.substr(0, trimmed.size() - 1);
  if (!std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) return expected();
  int64_t unitSeconds = 0;
  switch (trimmed.back()) {
    case 'm': unitSeconds = 60; break;
    case 'h': unitSeconds = 3600; break;
    case 'd': unitSeconds = 24 * 3600; break;
    case 'w': unitSeconds = 7 * 24 * 3600; break;
    default: return expected();
  }
  int64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // With only digits left, from_chars fails only when the number exceeds int64.
  if (ec != std::errc() || end != digits.data() + digits.size()) {
    return Error::make(fmt::format("strconv.ParseInt: parsing {}: value out of range", text::quote(digits)));
  }
  // The window is only reported, never sent, so a span longer than the clock can
  // count reaches back to the epoch instead of wrapping around.
  const int64_t sinceEpoch = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // Comparing n with sinceEpoch / unitSeconds avoids computing an overflowing product; a span
  // reaching past the epoch is cut to the epoch. Example: "99999999999w" gives the epoch itself.
  const int64_t back = n > sinceEpoch / unitSeconds ? sinceEpoch : n * unitSeconds;
  return now - std::chrono::seconds(back);
}

// Built once, on the first call, as "workspaces" followed by every dependent definition's name in
// definition order; C++ runs this static initialisation once even when several threads call.
const std::vector<std::string>& knownSyncResources() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all{"workspaces"};
    for (const dependentResourceDef& d : dependentResourceDefs()) all.push_back(d.Name);
    return all;
  }();
  return names;
}

// The options live in a shared_ptr owned by the run closure and the root flags are captured by
// reference, so they must outlive the command; --max-pages keeps the Flag that intVar returns so
// runSync can ask whether it was set.
std::unique_ptr<cmdline::Command> newSyncCmd(cli::rootFlags& flags) {
  auto cmd =
      std::make_unique<cmdline::Command>("sync", "Sync API data to local SQLite for offline search and analysis");
  cmd->longText = std::string(kSyncLong);
  cmd->example = std::string(kSyncExample);
  auto opts = std::make_shared<syncOptions>();
  cmdline::FlagSet& f = cmd->localFlags();
  f.stringSliceVar(&opts->resources, "resources", {},
                   "Comma-separated resource types to sync. Naming a parent also runs its parent-keyed dependents (see "
                   "Long help for scoping).");
  f.boolVar(&opts->full, "full", false, "Full resync (ignore previous checkpoint)");
  f.stringVar(&opts->since, "since", "", "Incremental sync duration (e.g. 7d, 24h, 1w, 30m)");
  f.intVar(&opts->concurrency, "concurrency", kDefaultWorkers, "Number of parallel sync workers");
  f.stringVar(&opts->dbPath, "db", "", "SQLite database file path (default: resolved data directory data.db)")
      .completeFiles();
  opts->maxPagesFlag =
      &f.intVar(&opts->maxPages, "max-pages", 0,
                "Maximum pages to fetch per resource (0 = unlimited; cap-hit emits a sync_warning event)");
  f.boolVar(&opts->latestOnly, "latest-only", false,
            "Refresh head of each resource only; clears resume cursor and caps pages at 1. Mutually exclusive with "
            "--since (--since wins).");
  f.boolVar(&opts->strict, "strict", false,
            "Exit non-zero on any per-resource failure (default: only critical failures or all-resource failure exit "
            "non-zero).");
  f.stringArrayVar(&opts->params, "param", {},
                   "Extra query param to inject into flat-list sync requests (repeatable, key=value). Skipped on "
                   "path-scoped dependent requests so a top-level scope like workspace=<id> does not double up on "
                   "/parents/<id>/children calls. Use --global-param to inject everywhere. Avoid pagination keys "
                   "(limit/since/cursor) — overriding them corrupts resume state.");
  f.stringArrayVar(&opts->resourceParams, "resource-param", {},
                   "Per-resource extra query param (repeatable, resource:key=value). Wins over --param and "
                   "--global-param when keys conflict.");
  f.stringArrayVar(
      &opts->globalParams, "global-param", {},
      "Extra query param to inject into every sync request including dependent path-scoped calls (repeatable, "
      "key=value). Use when an API requires a scope on every call regardless of path nesting.");
  // Positional arguments are ignored.
  cmd->run = [&flags, opts](cmdline::Command& c, const cmdline::Args&) { return runSync(c, flags, *opts); };
  return cmd;
}

}  // namespace vl::commands::sync
