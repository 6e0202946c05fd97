// agent bulk-set-model: finds the workspace's agents whose model setting equals
// --from and, with --apply, writes --to into that setting, one agent at a time.
#include <ostream>

#include <fmt/core.h>

#include "cli/api_errors.h"
#include "cli/output.h"
#include "cli/table.h"
#include "cliutil/verify_env.h"
#include "commands/insights/insight_helpers.h"
#include "commands/insights/insights.h"
#include "text/quote.h"

namespace vl::commands::insights {
namespace {

// The settings keys that may hold an agent's model, in the order they are tried.
constexpr std::string_view kModelKeys[] = {"model", "llmModel", "modelName", "gptModel", "aiModel"};

// Filled by the local flags registered in newNovelAgentBulkSetModelCmd. An empty workspace is
// passed to workspacePath unchanged.
struct bulkModelOptions {
  std::string from;
  std::string to;
  bool apply = false;
  std::string workspace;
};

// One matched agent. error is set only when the PUT failed while applying, and applied only when
// it succeeded; in a plain run both keep their defaults.
struct bulkModelTarget {
  std::string agentID;
  std::string agentName;
  std::string modelKey;
  std::string from;
  bool applied = false;
  std::string error{};

  // agentName and error are omitted when empty; modelKey, from and applied are always written.
  json::Value toJSON() const {
    json::Value v = json::Value::object({{"agentId", json::Value::string(agentID)}});
    if (!agentName.empty()) v.set("agentName", json::Value::string(agentName));
    v.set("modelKey", json::Value::string(modelKey));
    v.set("from", json::Value::string(from));
    v.set("applied", json::Value::boolean(applied));
    if (!error.empty()) v.set("error", json::Value::string(error));
    return v;
  }
};

// The first model key that holds text (an empty text too) and its value.
std::optional<std::pair<std::string_view, std::string>> modelSetting(const json::Value& settings) {
  // Keys are tried in kModelKeys order, so when both model and llmModel hold text, model wins. A
  // key holding a non-string value is skipped and the next key is tried.
  for (std::string_view key : kModelKeys) {
    const json::Value* v = settings.find(key);
    if (v && v->isString()) return std::pair{key, std::string(v->asString())};
  }
  // With no string-valued key the agent never becomes a target, whatever --from is.
  return std::nullopt;
}

// Holds the session and the options by reference, so both must outlive it, as they do inside
// runAgentBulkSetModel.
class Migration {
 public:
  Migration(LiveSession& live, const bulkModelOptions& opts, bool applying)
      : live_(live), opts_(opts), applying_(applying) {}

  // The agent as a target when its model is --from; written when applying.
  std::optional<bulkModelTarget> visit(const json::Value& agent) {
    // An agent with no ID or no buildable path is skipped without any output, as are failed
    // settings reads and non-object bodies.
    const std::string id = objectID(agent);
    if (id.empty()) return std::nullopt;
    Result<std::string> path = agentPathOf(id, "/settings");
    if (!path) return std::nullopt;
    // Settings that are written back must be the service's current ones.
    Result<std::string> body = applying_ ? live_.client().GetWithHeadersNoCache(live_.ctx(), *path, nullptr, {})
                                         : live_.client().GetWithHeaders(live_.ctx(), *path, nullptr, {});
    if (!body) return std::nullopt;
    Result<json::Value> settings = json::parse(*body);
    if (!settings || !settings->isObject()) return std::nullopt;
    auto setting = modelSetting(*settings);
    // The comparison is exact text, so gpt-4o and GPT-4o differ. An empty --from is rejected
    // before any visit runs.
    if (!setting || setting->second != opts_.from) return std::nullopt;
    bulkModelTarget target{.agentID = id,
                           .agentName = strField(agent, "name"),
                           .modelKey = std::string(setting->first),
                           .from = setting->second};
    // The whole settings object just fetched is written back with only the model key replaced, so
    // every other setting is sent with its fetched value.
    if (applying_) {
      settings->set(target.modelKey, json::Value::string(opts_.to));
      client::Reply reply = live_.client().Put(live_.ctx(), *path, &*settings);
      // A failed PUT is stored on the target and the loop continues with the next agent. It does
      // not stop the run or change the returned Error.
      if (reply.err) {
        target.error = reply.err.message();
      } else {
        target.applied = true;
      }
    }
    return target;
  }

 private:
  LiveSession& live_;
  const bulkModelOptions& opts_;
  bool applying_;
};

// Returns an empty string when applying with matches, and bulkModelView leaves the note out in
// that case. For example, three matches in a plain run produce "dry-run: 3 agent(s) would migrate
// ...".
std::string bulkModelNote(const bulkModelOptions& opts, size_t count, bool applying) {
  if (count == 0) return fmt::format("no agents currently use model {}", text::quote(opts.from));
  if (applying) return "";
  return fmt::format("dry-run: {} agent(s) would migrate from {} to {}; re-run with --apply to write", count,
                     text::quote(opts.from), text::quote(opts.to));
}

// count is the number of matched targets, including any whose write failed.
json::Value bulkModelView(const bulkModelOptions& opts, bool applying, const std::vector<bulkModelTarget>& targets) {
  json::Array items;
  for (const bulkModelTarget& t : targets) items.push_back(t.toJSON());
  json::Value view = json::Value::object({{"from", json::Value::string(opts.from)},
                                          {"to", json::Value::string(opts.to)},
                                          {"applied", json::Value::boolean(applying)},
                                          {"targets", json::Value::array(std::move(items))},
                                          {"count", json::Value::number(targets.size())}});
  if (std::string note = bulkModelNote(opts, targets.size(), applying); !note.empty()) {
    view.set("note", json::Value::string(std::move(note)));
  }
  return view;
}

// Each target produces one line, such as "would migrate Sales [model: gpt-4o-mini -> gpt-4o]".
// When applying, the prefix is migrated and any write error is appended as ERROR text.
void printBulkModelText(std::ostream& out, const bulkModelOptions& opts, bool applying,
                        const std::vector<bulkModelTarget>& targets) {
  if (targets.empty()) {
    out << bulkModelNote(opts, 0, applying) << '\n';
    return;
  }
  for (const bulkModelTarget& t : targets) {
    std::string suffix;
    if (!t.error.empty()) {
      suffix = "  ERROR: " + cli::displayText(t.error);
    } else if (t.applied) {
      suffix = "  (applied)";
    }
    out << fmt::format("{} {} [{}: {} -> {}]{}\n", applying ? "migrated" : "would migrate",
                       cli::displayText(firstNonEmpty({t.agentName, t.agentID})), t.modelKey, t.from, opts.to, suffix);
  }
  // The closing hint appears only in a plain run with matches, because the empty case has already
  // returned.
  if (!applying) out << fmt::format("\n{} agent(s) match. Re-run with --apply to write.\n", targets.size());
}

Error runAgentBulkSetModel(cmdline::Command& cmd, const cli::rootFlags& flags, const bulkModelOptions& opts) {
  const bool missing = opts.from.empty() || opts.to.empty();
  // Help is printed only when --from or --to is missing and no flag was changed at all. If any
  // flag was set, the missing value reaches the dry-run branch or the usage error instead.
  if (missing && cmd.changedFlagCount() == 0) return cmd.printHelp();
  // --dry-run is honoured even without --from or --to and makes no API call, so the quoted values
  // may be empty.
  if (flags.dryRun) {
    return printDryRun(cmd, flags,
                       fmt::format("would migrate agents from {} to {} (dry-run: no API calls)", text::quote(opts.from),
                                   text::quote(opts.to)),
                       {{"from", json::Value::string(opts.from)}, {"to", json::Value::string(opts.to)}});
  }
  if (missing) return usageFailure(cmd, "--from and --to are required");
  // In a verify environment nothing is read or written, even with --apply.
  if (cliutil::IsVerifyEnv(flags.env)) {
    cmd.out() << fmt::format("would migrate agents from {} to {} (verify mode: no writes)\n", text::quote(opts.from),
                             text::quote(opts.to));
    return Error();
  }
  // Without --apply every agent's settings are still read to find the matches; only the PUT is
  // skipped.
  const bool applying = opts.apply;
  Result<LiveSession> live = LiveSession::start(flags);
  if (!live) return live.error();
  // Errors from resolving the workspace or listing its agents go through classifyAPIError;
  // per-agent failures inside visit do not.
  Result<std::string> agentsPath = workspacePath(live->ctx(), live->client(), opts.workspace, "/agents");
  if (!agentsPath) return cli::classifyAPIError(agentsPath.error(), &flags);
  Result<std::string> agents = live->client().GetWithHeaders(live->ctx(), *agentsPath, nullptr, {});
  if (!agents) return cli::classifyAPIError(agents.error(), &flags);

  Migration migration(*live, opts, applying);
  std::vector<bulkModelTarget> targets;
  // Agents are handled one at a time, each read and possibly written before the next. A failure
  // partway through leaves the earlier agents already migrated.
  for (const json::Value& agent : decodeItems(*agents)) {
    if (auto target = migration.visit(agent)) targets.push_back(std::move(*target));
  }
  if (cli::jsonMode(cmd.out(), flags))
    return cli::printJSONFiltered(cmd.out(), bulkModelView(opts, applying, targets), flags);
  printBulkModelText(cmd.out(), opts, applying, targets);
  return Error();
}

}  // namespace

// The options live in a shared_ptr captured by the run lambda, so the flag variables bound to its
// fields stay valid as long as the command exists. flags is captured by reference and must outlive
// the command.
std::unique_ptr<cmdline::Command> newNovelAgentBulkSetModelCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<cmdline::Command>("bulk-set-model",
                                                "Migrate every agent on a deprecated LLM model to a new model");
  cmd->longText = "Dry-run by default: lists the agents that would change. Re-run with --apply to write.";
  // The example's --dry-run makes no API calls at all, whereas a run with neither --dry-run nor
  // --apply still reads every agent's settings.
  cmd->example = "  velmora-il-cli agent bulk-set-model --from gpt-4o-mini --to gpt-4o --dry-run";
  // Marked as mutating because the command writes agent settings when --apply is given.
  cmd->annotations["il:mutates"] = "true";
  auto opts = std::make_shared<bulkModelOptions>();
  cmd->localFlags().stringVar(&opts->from, "from", "", "Current model to migrate away from (required)");
  cmd->localFlags().stringVar(&opts->to, "to", "", "Target model to migrate to (required)");
  cmd->localFlags().boolVar(&opts->apply, "apply", false, "Actually write the changes (default is a dry-run)");
  cmd->localFlags().stringVar(&opts->workspace, "workspace", "", "Workspace ID (default: first workspace)");
  cmd->run = [&flags, opts](cmdline::Command& self, const cmdline::Args&) {
    return runAgentBulkSetModel(self, flags, *opts);
  };
  return cmd;
}

}  // namespace vl::commands::insights
