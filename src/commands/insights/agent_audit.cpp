// agent audit: one agent and seven related resources read live, each finding
// recorded as an error, a warning, a positive note or a recommendation, and a
// score out of 100.
#include <ostream>

#include <fmt/core.h>

#include "cli/group.h"
#include "cli/output.h"
#include "cli/pagination.h"
#include "cli/table.h"
#include "commands/insights/insight_helpers.h"
#include "commands/insights/insights.h"

namespace vl::commands::insights {
namespace {

// Points taken off the starting score of 100 for each error and each warning; notes and
// recommendations cost nothing. For example, one error plus three warnings give 100 - 15 - 15 =
// 70.
constexpr int kErrorCost = 15;
constexpr int kWarningCost = 5;
// A behavior prompt shorter than this many bytes is too short to steer the agent.
constexpr size_t kFullBehaviorBytes = 50;

// One related collection to count. suffix is appended to the agent path and label appears in the
// messages. required decides whether an empty list is a warning with recommendation, or just a
// count note.
struct countCheck {
  std::string_view suffix;
  std::string_view label;
  bool required;
  std::string_view recommendation;
};

// The optional entries have empty recommendations, which are never read: checkCount only
// recommends when a required list is empty.
constexpr countCheck kCountChecks[] = {
    {"/trainings", "trainings", true, "add trainings so the agent has knowledge to answer from"},
    {"/intentions", "intentions", false, ""},
    {"/transfer-rules", "transfer rules", false, ""},
    {"/idle-actions", "idle actions", false, ""},
    {"/search", "channels", true,
     "connect at least one channel (WhatsApp or web widget) so customers can reach the agent"},
};

// Collects the findings. error and warning both store the text and lower score, so the score
// changes only through them. score can drop below zero here; run clamps it afterwards.
struct auditView {
  std::string agentID;
  std::string agentName;
  bool active = false;
  int score = 100;
  std::vector<std::string> errors, warnings, ok, recommendations;

  void error(std::string text) {
    errors.push_back(std::move(text));
    score -= kErrorCost;
  }
  void warning(std::string text) {
    warnings.push_back(std::move(text));
    score -= kWarningCost;
  }
  void note(std::string text) { ok.push_back(std::move(text)); }
  void recommend(std::string_view text) { recommendations.emplace_back(text); }

  // agentName is omitted when empty. Each of the four lists is always written, as an empty array
  // when nothing was recorded.
  json::Value toJSON() const {
    json::Value v = json::Value::object({{"agentId", json::Value::string(agentID)}});
    if (!agentName.empty()) v.set("agentName", json::Value::string(agentName));
    v.set("active", json::Value::boolean(active));
    v.set("score", json::Value::number(score));
    // Pairing each key with a pointer lets the initializer list refer to the member vectors
    // without copying them.
    for (const auto& [key, list] : {std::pair{"errors", &errors}, std::pair{"warnings", &warnings},
                                    std::pair{"ok", &ok}, std::pair{"recommendations", &recommendations}}) {
      json::Array items;
      for (const std::string& text : *list) items.push_back(json::Value::string(text));
      v.set(key, json::Value::array(std::move(items)));
    }
    return v;
  }
};

// Runs the checks against one agent path. Each check issues its own GET through the shared
// LiveSession and records its findings into view_. run moves view_ out, so each Auditor yields one
// result.
class Auditor {
 public:
  Auditor(LiveSession& live, std::string agentID, std::string agentPath, text::ZonedTime now)
      : live_(live), base_(std::move(agentPath)), now_(now) {
    view_.agentID = std::move(agentID);
  }

  // The order of the checks only sets the order of texts within each list. The score is a sum of
  // deductions, clamped at the end: two errors and eight warnings give 100 - 30 - 40 = 30, while
  // seven errors give -5, which becomes 0.
  auditView run() {
    checkAgent();
    for (const countCheck& check : kCountChecks) checkCount(check);
    checkWebhooks();
    checkCredits();
    if (view_.score < 0) view_.score = 0;
    return std::move(view_);
  }

 private:
  // Every request targets base_ plus a suffix; the empty suffix reads the agent itself.
  Result<std::string> get(std::string_view suffix, const client::Params* params = nullptr) {
    return live_.client().Get(live_.ctx(), base_ + std::string(suffix), params);
  }

  void checkAgent() {
    Result<std::string> body = get("");
    // A failed agent read is the only error-level finding in the audit. The remaining checks still
    // run afterwards.
    if (!body) {
      view_.error("could not load agent: " + body.error().message());
      return;
    }
    Result<json::Value> parsed = json::parse(*body);
    // A body that fails to parse, or is not an object, is replaced by an empty object, so the
    // fields below are read from that.
    const json::Value agent = parsed && parsed->isObject() ? *parsed : json::Value::object();
    view_.agentName = strField(agent, "name");
    view_.active = boolField(agent, "active");
    if (view_.active) {
      view_.note("agent is active");
    } else {
      view_.warning("agent is inactive");
    }
    // The length is in bytes, not characters: 49 bytes warns and 50 passes, so text with multibyte
    // letters reaches the threshold with fewer characters.
    if (strField(agent, "behavior").size() >= kFullBehaviorBytes) {
      view_.note("behavior prompt configured");
    } else {
      view_.warning("behavior/prompt is very short or empty");
      view_.recommend("write a fuller behavior prompt so the agent answers consistently");
    }
  }

  void checkCount(const countCheck& check) {
    Result<std::string> body = get(check.suffix);
    // A failed read costs a warning, not an error, and records no recommendation.
    if (!body) {
      view_.warning(fmt::format("could not load {}: {}", check.label, body.error().message()));
      return;
    }
    const size_t n = decodeItems(*body).size();
    // For example, zero trainings (required) warns and recommends, while zero intentions only
    // notes "0 intentions".
    if (n > 0 || !check.required) {
      view_.note(fmt::format("{} {}", n, check.label));
      return;
    }
    view_.warning(fmt::format("no {} configured", check.label));
    view_.recommend(check.recommendation);
  }

  // Counts every event that has a value: a URL, a number (0 too), a list.
  void checkWebhooks() {
    // Unlike checkCount, a failed read here records nothing and costs no points.
    Result<std::string> body = get("/webhooks");
    if (!body) return;
    int configured = 0;
    // Values that are empty, the text <nil> or false are not counted; a single remaining pair is
    // enough for the positive note.
    for (const auto& [key, value] : flattenAny(*body)) {
      if (!key.empty() && !value.empty() && value != "<nil>" && value != "false") ++configured;
    }
    if (configured > 0) {
      view_.note("webhooks configured");
      return;
    }
    view_.warning("no webhook events configured");
    view_.recommend("wire webhook events with 'agent set-alerts' to get notified of transfers/finishes");
  }

  void checkCredits() {
    // Asks for the spend of the month containing now_. A failed read, or a body with no
    // extractable amount, adds nothing to the view.
    const client::Params month = currentMonthParams(now_);
    Result<std::string> body = get("/credits-spent", &month);
    if (!body) return;
    if (std::optional<double> amount = extractCredits(*body)) {
      // Printed with two decimals, so an amount of 3.5 shows as 3.50.
      view_.note(fmt::format("{:.2f} credits spent this month", *amount));
    }
  }

  LiveSession& live_;
  std::string base_;
  text::ZonedTime now_;
  auditView view_;
};

// An empty list prints nothing, not even its heading.
void printList(std::ostream& out, std::string_view title, const std::vector<std::string>& texts) {
  if (texts.empty()) return;
  out << '\n' << title << ":\n";
  for (const std::string& text : texts) out << "  - " << cli::displayText(text) << '\n';
}

// Falls back to the agent ID when no name was read. The score is already clamped to the range 0 to
// 100, because it starts at 100 and only decreases.
void printAuditText(std::ostream& out, const auditView& view) {
  out << fmt::format("Audit for {} — score {}/100\n", cli::displayText(firstNonEmpty({view.agentName, view.agentID})),
                     view.score);
  printList(out, "ERRORS", view.errors);
  printList(out, "WARNINGS", view.warnings);
  printList(out, "OK", view.ok);
  printList(out, "RECOMMENDATIONS", view.recommendations);
}

// The dry-run branch comes before the agent-ID check, so --dry-run succeeds without an ID and
// without starting a session.
Error runAgentAudit(cmdline::Command& cmd, const cli::rootFlags& flags, const cmdline::Args& args) {
  if (nothingGiven(cmd, args)) return cmd.printHelp();
  if (flags.dryRun) {
    cmd.out() << "would run a scored configuration audit of the agent\n";
    return Error();
  }
  if (args.empty() || args[0].empty()) return usageFailure(cmd, "an agent ID is required");
  // A rejected ID returns its error before any session is started.
  Result<std::string> agentPath = agentPathOf(args[0], "");
  if (!agentPath) return agentPath.error();
  Result<LiveSession> live = LiveSession::start(flags);
  if (!live) return live.error();
  // The whole audit runs before the output format is chosen; JSON mode prints toJSON, otherwise
  // the text layout below is printed.
  const auditView view = Auditor(*live, args[0], std::move(*agentPath), insightNow(flags.env)).run();
  if (cli::jsonMode(cmd.out(), flags)) return cli::printJSONFiltered(cmd.out(), view.toJSON(), flags);
  printAuditText(cmd.out(), view);
  return Error();
}

}  // namespace

// flags is captured by reference, so the root flags object must outlive the command.
std::unique_ptr<cmdline::Command> newNovelAgentAuditCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<cmdline::Command>(
      "audit <agentId>", "Deep single-agent diagnostic with a score and errors/warnings/recommendations");
  cmd->longText =
      "Deep single-agent diagnostic with a score. For comparing two agents use 'agent diff'; for a roster use 'agent "
      "health'.";
  cmd->example = "  velmora-il-cli agent audit agent_abc --agent";
  cli::markReadOnly(*cmd);
  cmd->run = [&flags](cmdline::Command& self, const cmdline::Args& args) { return runAgentAudit(self, flags, args); };
  return cmd;
}

}  // namespace vl::commands::insights
