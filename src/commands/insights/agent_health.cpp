// agent health: one row per agent of the mirror with its channels, the chats
// waiting for a human, its interactions and, read live, its trainings and this
// month's credit spend.
#include <algorithm>
#include <ostream>
#include <unordered_map>

#include <fmt/format.h>

#include "cli/data_source.h"
#include "cli/errors.h"
#include "cli/group.h"
#include "cli/output.h"
#include "cli/sync_hint.h"
#include "cli/table.h"
#include "commands/insights/insight_helpers.h"
#include "commands/insights/insights.h"
#include "text/width.h"

namespace vl::commands::insights {
namespace {

// Shared by the header and the rows, so the AGENT column lines up. Longer names are cut to this
// width.
constexpr size_t kAgentHealthLabelWidth = 22;

// The optional members stay empty when live enrichment did not run or its call failed for that
// agent. toJSON then leaves those keys out instead of writing zero.
struct healthRow {
  std::string agentID;
  std::string agentName;
  bool active = false;
  int64_t channelCount = 0;
  int64_t openHandoffs = 0;
  int64_t interactionCount = 0;
  std::optional<text::ZonedTime> lastInteraction{};
  std::optional<int64_t> trainingCount{};
  std::optional<double> creditsSpent{};
  std::vector<std::string> flags{};

  // agentName, lastInteraction, trainingCount, creditsSpent and flags appear only when set or
  // non-empty. agentId, active and the three counts are always present.
  json::Value toJSON() const {
    json::Value v = json::Value::object({{"agentId", json::Value::string(agentID)}});
    if (!agentName.empty()) v.set("agentName", json::Value::string(agentName));
    v.set("active", json::Value::boolean(active));
    v.set("channelCount", json::Value::number(channelCount));
    v.set("openHandoffs", json::Value::number(openHandoffs));
    v.set("interactionCount", json::Value::number(interactionCount));
    if (lastInteraction) v.set("lastInteraction", json::Value::string(text::formatRFC3339Zoned(*lastInteraction)));
    if (trainingCount) v.set("trainingCount", json::Value::number(*trainingCount));
    if (creditsSpent) v.set("creditsSpent", json::Value::number(*creditsSpent));
    if (!flags.empty()) {
      json::Array items;
      for (const std::string& f : flags) items.push_back(json::Value::string(f));
      v.set("flags", json::Value::array(std::move(items)));
    }
    return v;
  }
};

// What the mirror says about each agent id, gathered in one pass over each type.
struct agentSignals {
  // Counts start at zero, so an agent with no stored channels, chats or interactions reads as zero
  // throughout.
  int64_t channels = 0;
  int64_t openHandoffs = 0;
  int64_t interactions = 0;
  // The zero time stands for "none": an interaction at or before it has no start.
  text::ZonedTime lastInteraction;
};

using signalsByAgent = std::unordered_map<std::string, agentSignals>;

// Every row of the type decoded as an object; rows that are not objects, and a
// failed query, count as nothing.
void forEachStoredObject(store::Store* s, std::string_view resourceType,
                         const std::function<void(const json::Value&)>& visit) {
  // With no mirror, every visit is skipped and gatherSignals returns an empty map.
  if (!s) return;
  Result<std::vector<std::string>> rows = s->List(resourceType, 0);
  if (!rows) return;
  for (const std::string& row : *rows) {
    Result<json::Value> object = json::parse(row);
    if (object && object->isObject()) visit(*object);
  }
}

// signals[] creates an entry on first use, so an agent appears in the map only if at least one
// stored row names it.
signalsByAgent gatherSignals(store::Store* s) {
  signalsByAgent signals;
  forEachStoredObject(s, "channels", [&](const json::Value& channel) {
    // A channel is credited to its agentId, falling back to assistantId when agentId is empty.
    ++signals[firstNonEmpty({strField(channel, "agentId"), strField(channel, "assistantId")})].channels;
  });
  forEachStoredObject(s, "chats", [&](const json::Value& chat) {
    // A chat counts as an open handoff only while humanTalk is true and finished is false.
    if (boolField(chat, "humanTalk") && !boolField(chat, "finished")) ++signals[strField(chat, "agentId")].openHandoffs;
  });
  forEachStoredObject(s, "interactions", [&](const json::Value& interaction) {
    agentSignals& agent = signals[strField(interaction, "agentId")];
    ++agent.interactions;
    // Every interaction is counted. Only one with a parseable startAt can move lastInteraction,
    // and only to a later time, so the latest start wins.
    std::optional<text::ZonedTime> start = parseAPITime(interaction.find("startAt"));
    if (start && agent.lastInteraction.before(*start)) agent.lastInteraction = *start;
  });
  return signals;
}

// Rows follow roster order. Signals for IDs not in the roster are dropped, and roster agents
// without signals take kNone's zeros.
std::vector<healthRow> buildRows(const std::vector<json::Value>& roster, const signalsByAgent& signals) {
  static const agentSignals kNone;
  std::vector<healthRow> rows;
  rows.reserve(roster.size());
  for (const json::Value& agent : roster) {
    healthRow row{
        .agentID = objectID(agent), .agentName = strField(agent, "name"), .active = boolField(agent, "active")};
    auto it = signals.find(row.agentID);
    const agentSignals& found = it == signals.end() ? kNone : it->second;
    row.channelCount = found.channels;
    row.openHandoffs = found.openHandoffs;
    row.interactionCount = found.interactions;
    // A zero time means no interaction had a usable start, so the field stays empty and is omitted
    // from JSON.
    if (!found.lastInteraction.isZero()) row.lastInteraction = found.lastInteraction;
    // Only "inactive" and "no-channels" are decided here. "untrained" is added later by enrich,
    // and only when its trainings call succeeds.
    if (!row.active) row.flags.emplace_back("inactive");
    if (row.channelCount == 0) row.flags.emplace_back("no-channels");
    rows.push_back(std::move(row));
  }
  return rows;
}

// The one client of the run, made when first needed; the roster fallback and the
// enrichment share it and its deadline.
class LazySession {
 public:
  // Only a reference to flags is kept, so the flags must outlive this object.
  explicit LazySession(const cli::rootFlags& flags) : flags_(flags) {}
  Result<LiveSession>& get() {
    // The start is attempted once. A failed Result is cached like a successful one, so later calls
    // return the same failure without retrying.
    if (!session_) session_.emplace(LiveSession::start(flags_));
    return *session_;
  }
  const cli::rootFlags& flags() const { return flags_; }

 private:
  const cli::rootFlags& flags_;
  std::optional<Result<LiveSession>> session_;
};

// The workspace's agents from the service; any failure gives none, unreported.
std::vector<json::Value> liveRoster(LazySession& lazy) {
  // If the session cannot start, the roster is empty. enrich, sharing the same cached failure,
  // then prints its no-credentials note.
  Result<LiveSession>& live = lazy.get();
  if (!live) return {};
  Result<std::string> path = workspacePath(live->ctx(), live->client(), "", "/agents");
  if (!path) return {};
  Result<std::string> body = live->client().GetWithHeaders(live->ctx(), *path, nullptr, {});
  if (!body) return {};
  return decodeItems(*body);
}

Result<std::string> readAgent(LiveSession& live, std::string_view agentID, std::string_view suffix,
                              const client::Params* params) {
  Result<std::string> path = agentPathOf(agentID, suffix);
  if (!path) return path.error();
  return live.client().GetWithHeaders(live.ctx(), *path, params, {});
}

void enrich(cmdline::Command& cmd, LazySession& lazy, std::vector<healthRow>& rows) {
  Result<LiveSession>& live = lazy.get();
  if (!live) {
    cmd.err() << "note: no credentials for live enrichment; showing local roster only\n";
    return;
  }
  // The credits query is limited to the current month, taken from insightNow on the flags'
  // environment.
  const client::Params month = currentMonthParams(insightNow(lazy.flags().env));
  std::vector<std::string> failures;
  // Each row costs two requests. A failure only leaves that optional empty, and the loop goes on
  // to the next call and row.
  for (healthRow& row : rows) {
    Result<std::string> trainings = readAgent(*live, row.agentID, "/trainings", nullptr);
    if (!trainings) {
      failures.push_back(fmt::format("trainings {}: {}", row.agentID, trainings.error().message()));
    } else {
      // The training count is the number of decoded items. Zero adds the "untrained" flag.
      row.trainingCount = static_cast<int64_t>(decodeItems(*trainings).size());
      if (*row.trainingCount == 0) row.flags.emplace_back("untrained");
    }
    Result<std::string> credits = readAgent(*live, row.agentID, "/credits-spent", &month);
    if (!credits) {
      failures.push_back(fmt::format("credits {}: {}", row.agentID, credits.error().message()));
    } else {
      row.creditsSpent = extractCredits(*credits);
    }
  }
  // Only the number of failed calls is reported. The per-call messages gathered above are not
  // printed.
  if (!failures.empty()) {
    cmd.err() << fmt::format("warning: {} live enrichment call(s) failed; counts shown where available\n",
                             failures.size());
  }
}

void printHealthText(std::ostream& out, const std::vector<healthRow>& rows) {
  if (rows.empty()) {
    out << "no agents in the local mirror; run 'velmora-il-cli sync --resources agents'\n";
    return;
  }
  // The header uses the same widths as the rows: 22, 6, 5, 8, 6. Text output shows neither
  // lastInteraction, trainingCount nor creditsSpent; those appear only in JSON.
  out << fmt::format("{}  {:>6}  {:>5}  {:>8}  {:>6}  {}\n", text::padRight("AGENT", kAgentHealthLabelWidth), "ACTIVE",
                     "CHANS", "HANDOFFS", "INTERA", "FLAGS");
  for (const healthRow& row : rows) {
    // The agent's name is shown, or its ID when the name is empty.
    const std::string label = cli::displayText(firstNonEmpty({row.agentName, row.agentID}), kAgentHealthLabelWidth);
    // Flags are joined with commas, and "-" stands for none, so the column is never blank.
    const std::string flagText = row.flags.empty() ? "-" : fmt::format("{}", fmt::join(row.flags, ","));
    out << fmt::format("{}  {:>6}  {:>5}  {:>8}  {:>6}  {}\n", text::padRight(label, kAgentHealthLabelWidth),
                       row.active ? "true" : "false", row.channelCount, row.openHandoffs, row.interactionCount,
                       flagText);
  }
}

Error runAgentHealth(cmdline::Command& cmd, const cli::rootFlags& flags, const std::string& dbFlag) {
  if (flags.dryRun) {
    cmd.out() << "would build an agent health roster from the local mirror\n";
    return Error();
  }
  // "auto" is the default strategy when none is set.
  if (Error err = cli::validateDataSourceStrategy(flags, "auto")) return err;
  const bool localOnly = flags.dataSource == "local";
  const std::string path = mirrorPath(flags.env, dbFlag);
  std::unique_ptr<store::Store> mirror;
  // A missing mirror ends the run successfully only in local mode. Otherwise the run continues
  // without a store, and all stored signals count as zero.
  if (mirrorFileMissing(path)) {
    if (localOnly) {
      printNoMirror(cmd, flags, path, "agents,chats,interactions,channels", "[]");
      return Error();
    }
  } else {
    Result<std::unique_ptr<store::Store>> opened = openMirror(path, flags.env.warnings());
    if (!opened) return opened.error();
    mirror = std::move(*opened);
    // Sync hints are emitted only when a mirror was actually opened.
    cli::maybeEmitSyncHints(&cmd, mirror.get(), "agents", flags.maxAge);
  }

  std::vector<json::Value> roster;
  if (mirror) {
    // A failed agents query aborts the run. The channel, chat and interaction queries in
    // gatherSignals fail silently.
    Result<std::vector<std::string>> agents = mirror->List("agents", 0);
    if (!agents) return Error::context("reading agents", agents.error());
    for (const std::string& row : *agents) {
      Result<json::Value> agent = json::parse(row);
      if (agent && agent->isObject()) roster.push_back(std::move(*agent));
    }
  }
  LazySession live(flags);
  // The live roster is used only when the mirror gave no agent objects and the data source is not
  // local. A failure here leaves the roster empty, and the text output then prints the sync
  // advice.
  if (roster.empty() && !localOnly) roster = liveRoster(live);

  std::vector<healthRow> rows = buildRows(roster, gatherSignals(mirror.get()));
  // Enrichment is skipped in local mode and when IRONLEAF_DOGFOOD is exactly "1". In those cases
  // trainings and credits stay empty and no row gets "untrained".
  if (!localOnly && flags.env.get("IRONLEAF_DOGFOOD") != "1") enrich(cmd, live, rows);
  // Rows are ordered by open handoffs, most first. The stable sort keeps roster order among ties.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const healthRow& a, const healthRow& b) { return a.openHandoffs > b.openHandoffs; });

  if (cli::jsonMode(cmd.out(), flags)) {
    json::Array items;
    for (const healthRow& row : rows) items.push_back(row.toJSON());
    return cli::printJSONFiltered(cmd.out(), json::Value::array(std::move(items)), flags);
  }
  printHealthText(cmd.out(), rows);
  return Error();
}

}  // namespace

std::unique_ptr<cmdline::Command> newNovelAgentHealthCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<cmdline::Command>(
      "health", "One row per agent: active, channels, open handoffs, last interaction, training count, credit spend");
  cmd->longText =
      "One row per agent across all signals. For two-agent field diffs use 'agent diff'; for a deep single-agent "
      "diagnostic use 'agent audit'.";
  cmd->example = "  velmora-il-cli agent health --agent --select agentId,active,openHandoffs,creditsSpent";
  cli::markReadOnly(*cmd);
  // Held by shared_ptr so the flag's storage lives as long as the run lambda that reads it.
  auto db = std::make_shared<std::string>();
  cmd->localFlags()
      .stringVar(db.get(), "db", "", "SQLite database file path (default: resolved data directory)")
      .completeFiles();
  cmd->run = [&flags, db](cmdline::Command& self, const cmdline::Args&) { return runAgentHealth(self, flags, *db); };
  return cmd;
}

}  // namespace vl::commands::insights
