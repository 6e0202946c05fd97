// credits trend: each agent's credit spend month by month, the change against the
// month before, a total per agent and a grand total.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>

#include <fmt/core.h>

#include "cli/api_errors.h"
#include "cli/data_source.h"
#include "cli/errors.h"
#include "cli/group.h"
#include "cli/output.h"
#include "cli/table.h"
#include "commands/insights/credits.h"
#include "commands/insights/insight_helpers.h"
#include "commands/insights/insights.h"
#include "text/width.h"

namespace vl::commands::insights {
namespace {

// A window never reaches further back than this, whatever --since says.
constexpr int kMonthsShown = 12;
// The walk from the cutoff's month toward now stops after 37 entries, so the loop always ends.
// monthsInWindow then keeps the last kMonthsShown.
constexpr size_t kMonthsWalked = 37;
// Width of the agent label column in the text table. Longer names are cut to it.
constexpr size_t kCreditsTrendLabelWidth = 24;

struct trendOptions {
  std::string since{};
  std::string groupBy{};
  std::string workspace{};
};

// One month of one agent. delta is taken against the previous month that was read, and is 0 for
// the first.
struct trendPeriod {
  std::string period{};
  double spent = 0;
  double delta = 0;
};

// An agent with no readable month writes periods as JSON null, not an empty array.
struct trendAgent {
  std::string agentID{};
  std::string agentName{};
  double total = 0;
  std::vector<trendPeriod> periods{};

  json::Value toJSON() const {
    json::Value v = json::Value::object({{"agentId", json::Value::string(agentID)}});
    if (!agentName.empty()) v.set("agentName", json::Value::string(agentName));
    v.set("total", json::Value::number(total));
    if (periods.empty()) {
      v.set("periods", json::Value::null());
      return v;
    }
    json::Array items;
    for (const trendPeriod& p : periods) {
      items.push_back(json::Value::object({{"period", json::Value::string(p.period)},
                                           {"spent", json::Value::number(p.spent)},
                                           {"deltaVsPrev", json::Value::number(p.delta)}}));
    }
    v.set("periods", json::Value::array(std::move(items)));
    return v;
  }
};

// fetchFailures lists the requests that failed and were skipped. The totals cover only the rest.
struct trendView {
  std::string since{};
  std::string groupBy{};
  double grandTotal = 0;
  std::vector<trendAgent> agents{};
  std::vector<std::string> fetchFailures{};
  std::string note{};

  json::Value toJSON() const {
    json::Array rows;
    for (const trendAgent& a : agents) rows.push_back(a.toJSON());
    json::Value v = json::Value::object({{"since", json::Value::string(since)},
                                         {"groupBy", json::Value::string(groupBy)},
                                         {"grandTotal", json::Value::number(grandTotal)},
                                         {"agents", json::Value::array(std::move(rows))}});
    if (!fetchFailures.empty()) {
      json::Array failures;
      for (const std::string& f : fetchFailures) failures.push_back(json::Value::string(f));
      v.set("fetchFailures", json::Value::array(std::move(failures)));
    }
    if (!note.empty()) v.set("note", json::Value::string(note));
    return v;
  }
};

yearMonth monthOf(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd{day};
  return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month())};
}

// Floors to the UTC day. The ZonedTime's own zone plays no part in choosing the month.
yearMonth monthOf(const text::ZonedTime& t) { return monthOf(std::chrono::floor<std::chrono::days>(t.utcSeconds)); }

// December rolls over into January of the next year.
yearMonth nextMonth(yearMonth m) { return m.month == 12 ? yearMonth{m.year + 1, 1} : yearMonth{m.year, m.month + 1}; }

// The month of `now` less one calendar month with the day kept: a day the earlier
// month lacks carries over into the month after it (31 March gives 3 March).
yearMonth monthBefore(const text::ZonedTime& now) {
  using namespace std::chrono;
  const year_month_day today{floor<days>(now.utcSeconds)};
  const year_month first = year_month{today.year(), today.month()} - months(1);
  // Adds (day - 1) days to the first of the earlier month, which is how an overflowing day spills
  // into the following month. A day the earlier month has stays in that month.
  return monthOf(sys_days(first / day(1)) + days(static_cast<unsigned>(today.day()) - 1));
}

// Amounts near the top of the double range add up past it; an infinite sum or
// change is no amount at all, so the trend fails rather than print it.
Error overflowError(std::string_view what) { return Error::make(fmt::format("credit spend {} overflows", what)); }

// One agent's months in order; a month that cannot be read is left out and
// the next delta is taken against the last month that was read.
Result<trendAgent> agentTrend(LiveSession& live, const json::Value& agent, const std::vector<yearMonth>& months,
                              std::vector<std::string>& failures) {
  trendAgent row{.agentID = objectID(agent), .agentName = strField(agent, "name")};
  Result<std::string> path = agentPathOf(row.agentID, "/credits-spent");
  // When the agent path cannot be built, the agent is still listed with total 0 and no periods,
  // and a failure is recorded.
  if (!path) {
    failures.push_back(fmt::format("{}: {}", row.agentID, path.error().message()));
    return row;
  }
  std::optional<double> previous;
  for (yearMonth m : months) {
    const client::Params params = monthParams(m.year, m.month);
    Result<std::string> body = live.client().GetWithHeaders(live.ctx(), *path, &params, {});
    // A failed month is recorded and skipped. previous is left unchanged, so the next delta spans
    // the gap.
    if (!body) {
      failures.push_back(fmt::format("{} {:04d}-{:02d}: {}", row.agentID, m.year, m.month, body.error().message()));
      continue;
    }
    // A reply without a readable amount counts as 0 spent. credits alert fails in that case
    // instead.
    const double spent = extractCredits(*body).value_or(0);
    const std::string period = fmt::format("{:04d}-{:02d}", m.year, m.month);
    // The running total is rounded after each addition.
    row.total = round2(row.total + spent);
    if (std::isinf(row.total)) return overflowError(fmt::format("total of agent {}", row.agentID));
    // Example: 10.50 in the first month, a failed second month, 12.00 in the third. The deltas are
    // 0 and then 1.50. previous keeps the unrounded spend.
    const double delta = previous ? round2(spent - *previous) : 0;
    if (std::isinf(delta)) return overflowError(fmt::format("change of agent {} in {}", row.agentID, period));
    row.periods.push_back({.period = period, .spent = round2(spent), .delta = delta});
    previous = spent;
  }
  return row;
}

Result<trendView> buildTrend(const cli::rootFlags& flags, const trendOptions& opts,
                             const std::vector<yearMonth>& months) {
  Result<LiveSession> live = LiveSession::start(flags);
  if (!live) return live.error();
  Result<std::string> path = workspacePath(live->ctx(), live->client(), opts.workspace, "/agents");
  if (!path) return cli::classifyAPIError(path.error(), &flags);
  Result<std::string> body = live->client().GetWithHeaders(live->ctx(), *path, nullptr, {});
  if (!body) return cli::classifyAPIError(body.error(), &flags);

  // since and groupBy are echoed in the report, with "30d" and "agent" filling in empty values.
  // groupBy does not change how rows are grouped.
  trendView view{.since = firstNonEmpty({opts.since, "30d"}), .groupBy = firstNonEmpty({opts.groupBy, "agent"})};
  for (const json::Value& agent : decodeItems(*body)) {
    // Agents without an id are skipped and get no row at all.
    if (objectID(agent).empty()) continue;
    Result<trendAgent> row = agentTrend(*live, agent, months, view.fetchFailures);
    // agentTrend returns an error only on overflow, and that aborts the whole trend.
    if (!row) return row.error();
    view.grandTotal = round2(view.grandTotal + row->total);
    if (std::isinf(view.grandTotal)) return overflowError("grand total");
    view.agents.push_back(std::move(*row));
  }
  // Agents are sorted by total, highest first. stable_sort keeps the API order among equal totals.
  std::stable_sort(view.agents.begin(), view.agents.end(),
                   [](const trendAgent& a, const trendAgent& b) { return a.total > b.total; });
  if (view.agents.empty()) view.note = "no agents found in workspace";
  return view;
}

void printTrendText(std::ostream& out, const trendView& view) {
  if (view.agents.empty()) {
    out << view.note << '\n';
    return;
  }
  out << fmt::format("Credit spend (grand total {:.2f}) over {}\n\n", view.grandTotal, view.since);
  out << fmt::format("{}  {:>12}\n", text::padRight("AGENT", kCreditsTrendLabelWidth), "TOTAL");
  for (const trendAgent& a : view.agents) {
    const std::string label = cli::displayText(firstNonEmpty({a.agentName, a.agentID}), kCreditsTrendLabelWidth);
    out << fmt::format("{}  {:12.2f}\n", text::padRight(label, kCreditsTrendLabelWidth), a.total);
    for (const trendPeriod& p : a.periods) {
      // Months are indented under their agent, and each delta is printed with an explicit sign.
      out << fmt::format("    {}  {:12.2f}  (delta {:+.2f})\n", text::padRight(p.period, 20), p.spent, p.delta);
    }
  }
}

Error runCreditsTrend(cmdline::Command& cmd, const cli::rootFlags& flags, const trendOptions& opts) {
  if (flags.dryRun) {
    cmd.out() << "would build a credit-spend trend across agents\n";
    return Error();
  }
  // The trend only accepts the live data-source strategy.
  if (Error err = cli::validateDataSourceStrategy(flags, "live")) return err;
  const text::ZonedTime now = insightNow(flags.env);
  Result<text::ZonedTime> cutoff = sinceCutoff(now, opts.since);
  if (!cutoff) return cli::usageErr(cutoff.error());

  std::vector<yearMonth> months = monthsInWindow(*cutoff, now, kMonthsShown);
  // With the dogfood variable set to "1", only the last month of the window is fetched.
  if (flags.env.get("IRONLEAF_DOGFOOD") == "1" && months.size() > 1) months.erase(months.begin(), months.end() - 1);
  Result<trendView> view = buildTrend(flags, opts, months);
  if (!view) return view.error();

  // The warning goes to the error stream and leaves stdout to the report.
  if (!view->fetchFailures.empty()) {
    cmd.err() << fmt::format("warning: {} credit-spend fetch(es) failed; totals computed over the rest\n",
                             view->fetchFailures.size());
  }
  if (cli::jsonMode(cmd.out(), flags)) return cli::printJSONFiltered(cmd.out(), view->toJSON(), flags);
  printTrendText(cmd.out(), *view);
  return Error();
}

}  // namespace

// Example: a cutoff in November and now in February of the next year walk November, December,
// January and February, which is 4 months and below n = 12, so all are kept.
std::vector<yearMonth> monthsInWindow(const text::ZonedTime& cutoff, const text::ZonedTime& now, int n) {
  const yearMonth last = monthOf(now);
  std::vector<yearMonth> window;
  // A zero cutoff starts from monthBefore(now). The stop at 37 entries ends the walk even if now's
  // month is never reached.
  for (yearMonth m = cutoff.isZero() ? monthBefore(now) : monthOf(cutoff);; m = nextMonth(m)) {
    window.push_back(m);
    if (m == last || window.size() == kMonthsWalked) break;
  }
  // With n <= 0 the whole walk is kept. Otherwise only the last n months remain.
  if (n > 0 && window.size() > static_cast<size_t>(n)) window.erase(window.begin(), window.end() - n);
  return window;
}

std::unique_ptr<cmdline::Command> newNovelCreditsTrendCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<cmdline::Command>("trend", "Per-agent credit spend over time, with deltas");
  cmd->example = "  velmora-il-cli credits trend --since 30d --group-by agent --agent";
  cli::markReadOnly(*cmd);
  auto opts = std::make_shared<trendOptions>();
  // The flag default "30d" gives a window from the cutoff's month through the current month.
  cmd->localFlags().stringVar(&opts->since, "since", "30d", "Trend window (e.g. 30d, 90d, 1w)");
  cmd->localFlags().stringVar(&opts->groupBy, "group-by", "agent", "Grouping dimension (agent)");
  cmd->localFlags().stringVar(&opts->workspace, "workspace", "", "Workspace ID (default: first workspace)");
  cmd->run = [&flags, opts](cmdline::Command& self, const cmdline::Args&) {
    return runCreditsTrend(self, flags, *opts);
  };
  return cmd;
}

}  // namespace vl::commands::insights
