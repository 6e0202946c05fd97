// interactions digest: how many interactions a window held, their statuses, how
// long resolved ones took and what share went to a human, in total and per agent.
#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <unordered_map>

#include <fmt/core.h>

#include "cli/errors.h"
#include "cli/group.h"
#include "cli/output.h"
#include "cli/table.h"
#include "commands/insights/insight_helpers.h"
#include "commands/insights/insights.h"
#include "text/width.h"

namespace vl::commands::insights {
namespace {

// This single width both clips the agent label and pads the AGENT header, so the header and every
// row start their numeric columns at the same offset.
constexpr size_t kInteractionsDigestLabelWidth = 22;

// The command builder binds these to `--since` and `--db`. They live behind a shared_ptr so the
// run lambda still reads them after the builder returns.
struct digestOptions {
  std::string since{};
  std::string db{};
};

using statusCounts = std::map<std::string, std::int64_t>;

// std::map iterates in key order, so statuses come out alphabetically in JSON whatever order the
// mirror held them in.
json::Value countsJSON(const statusCounts& counts) {
  json::Object members;
  for (const auto& [status, n] : counts) members.emplace_back(status, json::Value::number(n));
  return json::Value::object(std::move(members));
}

// A percentage is formed first and then rounded.
double ratePct(std::int64_t part, std::int64_t whole) {
  // A whole of zero gives 0 instead of dividing by zero. For example, 1 transferred out of 4 gives
  // 0.25 * 100 = 25 before rounding.
  return whole > 0 ? round2(static_cast<double>(part) / static_cast<double>(whole) * 100) : 0;
}

// An n of zero gives 0 rather than NaN, so an agent with no timed resolutions reports an average
// of 0.
double mean(double sum, std::int64_t n) { return n > 0 ? round2(sum / static_cast<double>(n)) : 0; }

// One row per agent key. `total` counts every in-window interaction, while durationSum/durationN
// cover only the resolved ones whose start precedes their resolution.
struct digestAgent {
  std::string agentID{};
  std::string agentName{};
  std::int64_t total = 0;
  statusCounts status{};
  std::int64_t resolved = 0;
  std::int64_t transferred = 0;
  double durationSum = 0;
  std::int64_t durationN = 0;

  // The name is omitted when empty. The handoff rate divides by all of the agent's interactions,
  // not just the resolved ones.
  json::Value toJSON() const {
    json::Value v = json::Value::object({{"agentId", json::Value::string(agentID)}});
    if (!agentName.empty()) v.set("agentName", json::Value::string(agentName));
    v.set("total", json::Value::number(total));
    v.set("statusBreakdown", countsJSON(status));
    v.set("resolved", json::Value::number(resolved));
    v.set("transferredToHuman", json::Value::number(transferred));
    v.set("handoffRatePct", json::Value::number(ratePct(transferred, total)));
    v.set("avgDurationMinutes", json::Value::number(mean(durationSum, durationN)));
    return v;
  }
};

// Window-wide totals plus per-agent rows. `scanned` counts every mirrored interaction, including
// those outside the window, so it is never below `total`.
struct digestView {
  std::string since{};
  std::int64_t total = 0;
  statusCounts status{};
  std::int64_t transferred = 0;
  double durationSum = 0;
  std::int64_t durationN = 0;
  std::vector<digestAgent> byAgent{};
  std::int64_t scanned = 0;
  std::string note{};

  // Both are derived from the running sums on demand, so they cannot drift from the counts.
  double handoffRate() const { return ratePct(transferred, total); }
  double avgMinutes() const { return mean(durationSum, durationN); }

  json::Value toJSON() const {
    json::Value v = json::Value::object();
    if (!since.empty()) v.set("since", json::Value::string(since));
    v.set("total", json::Value::number(total));
    v.set("statusBreakdown", countsJSON(status));
    v.set("handoffRatePct", json::Value::number(handoffRate()));
    v.set("avgDurationMinutes", json::Value::number(avgMinutes()));
    json::Array agents;
    for (const digestAgent& a : byAgent) agents.push_back(a.toJSON());
    v.set("byAgent", json::Value::array(std::move(agents)));
    v.set("scannedInteractions", json::Value::number(scanned));
    if (!note.empty()) v.set("note", json::Value::string(note));
    return v;
  }
};

// Agents with equal totals keep the order in which the mirror first named them.
digestView computeDigest(const std::vector<json::Value>& interactions, const text::ZonedTime& cutoff) {
  digestView view;
  // Maps an agent key to its slot in byAgent, so rows stay in first-seen order until the stable
  // sort.
  std::unordered_map<std::string, size_t> agentIndex;
  for (const json::Value& interaction : interactions) {
    const std::optional<text::ZonedTime> start = parseAPITime(interaction.find("startAt"));
    // Interactions with a missing or unparseable startAt are kept, and a zero cutoff keeps every
    // interaction.
    if (!cutoff.isZero() && start && start->before(cutoff)) continue;
    // A missing or empty status is tallied as "unknown", and a missing agentId groups under
    // "(unknown)".
    const std::string status = firstNonEmpty({strField(interaction, "status"), "unknown"});
    const std::string agentKey = firstNonEmpty({strField(interaction, "agentId"), "(unknown)"});
    // try_emplace offers the next free index. A row is appended only when the key is new, so the
    // agentName comes from that agent's first interaction and later names are ignored.
    auto [it, added] = agentIndex.try_emplace(agentKey, view.byAgent.size());
    if (added) view.byAgent.push_back({.agentID = agentKey, .agentName = strField(interaction, "agentName")});
    // The reference is taken after any push_back in this iteration, so a vector reallocation
    // cannot leave it dangling.
    digestAgent& agent = view.byAgent[it->second];

    ++view.status[status];
    ++agent.total;
    ++agent.status[status];
    // A resolution counts toward `resolved` even when no duration can be timed for it.
    if (const std::optional<text::ZonedTime> resolved = parseAPITime(interaction.find("resolvedAt"))) {
      ++agent.resolved;
      // Only a start strictly before resolution is timed. For example, 10:00 to 10:45 gives 2700 s
      // / 60 = 45 minutes; equal or reversed times add nothing.
      if (start && start->before(*resolved)) {
        const double minutes = secondsBetween(*start, *resolved) / 60;
        agent.durationSum += minutes;
        ++agent.durationN;
        view.durationSum += minutes;
        ++view.durationN;
      }
    }
    // Any non-empty transferAt text counts as a handoff. It is not parsed as a time.
    if (!strField(interaction, "transferAt").empty()) {
      ++agent.transferred;
      ++view.transferred;
    }
    ++view.total;
  }
  // Sorts by total, highest first. stable_sort keeps ties in first-seen order, as the comment
  // above requires.
  std::stable_sort(view.byAgent.begin(), view.byAgent.end(),
                   [](const digestAgent& a, const digestAgent& b) { return a.total > b.total; });
  return view;
}

// An empty window prints only the note, which the caller has already filled in.
void printDigestText(std::ostream& out, const digestView& view) {
  if (view.total == 0) {
    out << view.note << '\n';
    return;
  }
  // Text output rounds to one decimal place, while JSON keeps the rounded values from ratePct and
  // mean.
  out << fmt::format("Interactions: {}   avg duration: {:.1f} min   handoff rate: {:.1f}%\n", view.total,
                     view.avgMinutes(), view.handoffRate());
  out << "\nBy agent:\n";
  out << fmt::format("{}  {:>6}  {:>8}  {:>10}\n", text::padRight("AGENT", kInteractionsDigestLabelWidth), "TOTAL",
                     "AVG(min)", "HANDOFF%");
  for (const digestAgent& a : view.byAgent) {
    // Prefers the agent name and falls back to the key, then sizes it with cli::displayText to the
    // label width before padding.
    const std::string label = cli::displayText(firstNonEmpty({a.agentName, a.agentID}), kInteractionsDigestLabelWidth);
    out << fmt::format("{}  {:6d}  {:8.1f}  {:9.1f}%\n", text::padRight(label, kInteractionsDigestLabelWidth), a.total,
                       mean(a.durationSum, a.durationN), ratePct(a.transferred, a.total));
  }
}

// The dry run returns before the cutoff is parsed or the mirror is opened. A bad --since value
// becomes a usage error.
Error runInteractionsDigest(cmdline::Command& cmd, const cli::rootFlags& flags, const digestOptions& opts) {
  if (flags.dryRun) {
    cmd.out() << "would aggregate synced interactions into a digest\n";
    return Error();
  }
  Result<text::ZonedTime> cutoff = sinceCutoff(insightNow(flags.env), opts.since);
  if (!cutoff) return cli::usageErr(cutoff.error());
  Result<std::unique_ptr<store::Store>> mirror =
      openReaderMirror(cmd, flags, opts.db, "interactions", "interactions", "{}");
  if (!mirror) return mirror.error();
  // A null store with no error ends the run here with success and no digest output.
  if (!*mirror) return Error();
  Result<std::vector<json::Value>> interactions = readMirrorObjects(**mirror, "interactions", "interactions");
  if (!interactions) return interactions.error();

  digestView view = computeDigest(*interactions, *cutoff);
  view.since = opts.since;
  // Counts the whole mirror read, not just the window, so the note can say how many were synced.
  view.scanned = static_cast<std::int64_t>(interactions->size());
  // The note is set only for an empty window, and both the text and JSON output use it.
  if (view.total == 0) {
    view.note = fmt::format(
        "no interactions in window among {} synced; sync with 'velmora-il-cli sync --resources interactions' or "
        "widen --since",
        view.scanned);
  }
  // JSON mode emits the full view through the filtered printer and skips the table.
  if (cli::jsonMode(cmd.out(), flags)) return cli::printJSONFiltered(cmd.out(), view.toJSON(), flags);
  printDigestText(cmd.out(), view);
  return Error();
}

}  // namespace

std::unique_ptr<cmdline::Command> newNovelInteractionsDigestCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<cmdline::Command>(
      "digest", "Per-agent interaction counts, status breakdown, avg duration and handoff rate over a window");
  cmd->longText = "Emits stats only, not prose. For transcript text search use 'conversations search'.";
  cmd->example = "  velmora-il-cli interactions digest --since 7d --agent";
  // Marks the command read-only; it only reads the local mirror.
  cli::markReadOnly(*cmd);
  // A shared owner, so both the flag bindings and the run lambda keep the options alive after this
  // function returns.
  auto opts = std::make_shared<digestOptions>();
  cmd->localFlags().stringVar(&opts->since, "since", "",
                              "Only count interactions started within this window (e.g. 7d, 24h, 1w)");
  cmd->localFlags()
      .stringVar(&opts->db, "db", "", "SQLite database file path (default: resolved data directory)")
      .completeFiles();
  // Root flags are captured by reference, so they must outlive the command.
  cmd->run = [&flags, opts](cmdline::Command& self, const cmdline::Args&) {
    return runInteractionsDigest(self, flags, *opts);
  };
  return cmd;
}

}  // namespace vl::commands::insights
