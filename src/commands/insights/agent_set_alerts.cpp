// agent set-alerts: points chosen webhook events of an agent at one URL; shows the
// resulting configuration, and writes it back whole only with --apply.
#include <algorithm>
#include <ostream>

#include <fmt/format.h>

#include "cli/api_errors.h"
#include "cli/errors.h"
#include "cli/output.h"
#include "cli/pagination.h"
#include "cliutil/csv.h"
#include "cliutil/verify_env.h"
#include "commands/insights/alert_event_fields.h"
#include "commands/insights/insight_helpers.h"
#include "commands/insights/insights.h"
#include "text/quote.h"

namespace vl::commands::insights {
namespace {

// Printed after the text preview and added as the JSON note whenever --apply was not given.
constexpr std::string_view kPreviewNote = "dry-run: re-run with --apply to write these webhook settings";

// The member of the webhook configuration that holds the event's URL.
std::optional<std::string_view> fieldOfEvent(std::string_view name) { return cli::lookupName(alertEventFields, name); }

// The names are sorted before joining, so help text and error messages list them alphabetically,
// whatever the table order.
std::string knownEventNames() {
  std::vector<std::string_view> names;
  for (const cli::NamePair& e : alertEventFields) names.push_back(e.key);
  std::sort(names.begin(), names.end());
  return fmt::format("{}", fmt::join(names, ", "));
}

struct setAlertsOptions {
  std::string url;
  std::string events;
  bool apply = false;
};

json::Array textArray(const std::vector<std::string>& texts) {
  json::Array items;
  for (const std::string& t : texts) items.push_back(json::Value::string(t));
  return items;
}

// applied decides both the flag and whether the preview note is added. resulting is the merged
// configuration, written or not.
json::Value setAlertsView(const std::string& agentID, const setAlertsOptions& opts,
                          const std::vector<std::string>& events, bool applied, const json::Value& resulting) {
  json::Value view = json::Value::object({{"agentId", json::Value::string(agentID)},
                                          {"url", json::Value::string(opts.url)},
                                          {"events", json::Value::array(textArray(events))},
                                          {"applied", json::Value::boolean(applied)},
                                          {"resultingWebhooks", sortedKeys(resulting)}});
  if (!applied) view.set("note", json::Value::string(std::string(kPreviewNote)));
  return view;
}

// The agent's webhook configuration as the service holds it. A write must start
// from it, since a PUT of only the fields set here would erase the others.
Result<json::Value> currentWebhooks(LiveSession& live, const std::string& path, bool forWrite) {
  // A write reads without the cache, so the configuration sent back starts from the service's
  // current state. A preview may use a cached answer.
  Result<std::string> body = forWrite ? live.client().GetWithHeadersNoCache(live.ctx(), path, nullptr, {})
                                      : live.client().GetWithHeaders(live.ctx(), path, nullptr, {});
  if (!body) return body.error();
  Result<json::Value> parsed = json::parse(*body);
  // An agent that never had webhooks set answers null: nothing to keep.
  if (parsed && parsed->isNull()) return json::Value::object();
  // An unparsable body and any non-object other than null both fail here.
  if (!parsed || !parsed->isObject()) return Error::make("the answer is not a JSON object");
  return parsed;
}

Error runAgentSetAlerts(cmdline::Command& cmd, const cli::rootFlags& flags, const setAlertsOptions& opts,
                        const cmdline::Args& args) {
  if (nothingGiven(cmd, args)) return cmd.printHelp();
  // Global --dry-run is handled before the agent ID and the options are checked, and it makes no
  // API calls. This is separate from the command's own default of previewing without --apply.
  if (flags.dryRun) return printDryRun(cmd, flags, "would set webhook events on the agent (dry-run: no API calls)");
  if (args.empty() || args[0].empty()) return usageFailure(cmd, "an agent ID is required");
  const std::string& agentID = args[0];
  // The path is built before --url and --events are checked, so an ID that cannot be used fails
  // first.
  Result<std::string> path = agentPathOf(agentID, "/webhooks");
  if (!path) return path.error();
  if (opts.url.empty() || opts.events.empty()) return usageFailure(cmd, "--url and --events are required");

  // Every name is checked, and all unknown ones are reported together along with the sorted list
  // of known names.
  const std::vector<std::string> events = cliutil::SplitCSV(opts.events);
  std::vector<std::string> unknown;
  for (const std::string& name : events) {
    if (!fieldOfEvent(name)) unknown.push_back(name);
  }
  if (!unknown.empty()) {
    return cli::usageErr(Error::make(
        fmt::format("unknown event(s): {}\nknown events: {}", fmt::join(unknown, ", "), knownEventNames())));
  }
  // Verify mode stops before any session is started, so not even the current configuration is
  // read.
  if (cliutil::IsVerifyEnv(flags.env)) {
    cmd.out() << fmt::format("would set {} webhook event(s) on agent {} (verify mode: no writes)\n", events.size(),
                             agentID);
    return Error();
  }

  const bool applied = opts.apply;
  Result<LiveSession> live = LiveSession::start(flags);
  if (!live) return live.error();
  Result<json::Value> current = currentWebhooks(*live, *path, applied);
  // With --apply, a failed read aborts before the PUT. Writing over an unread configuration would
  // drop its other members.
  if (!current && applied) {
    return cli::classifyAPIError(
        Error::wrap(fmt::format("reading the webhook configuration of agent {}: {}; nothing was written", agentID,
                                current.error().message()),
                    current.error()),
        &flags);
  }
  // Without --apply, a failed read only warns. The preview then merges into an empty object, and
  // control characters in the error are escaped before printing.
  if (!current) {
    cmd.err() << fmt::format(
        "warning: the current webhook configuration could not be read ({}); the preview starts from an empty one\n",
        text::escapeControls(current.error().message()));
  }
  json::Value config = current ? std::move(*current) : json::Value::object();
  // Each named event's member is set to the URL, and every other member of the read configuration
  // is kept. A repeated event name just sets the same member twice. The dereference is valid
  // because every name passed the check above.
  for (const std::string& name : events) config.set(std::string(*fieldOfEvent(name)), json::Value::string(opts.url));

  if (applied) {
    // The whole merged object is sent, not just the changed members.
    client::Reply reply = live->client().Put(live->ctx(), *path, &config);
    if (reply.err) return cli::classifyAPIError(reply.err, &flags);
  }
  if (cli::jsonMode(cmd.out(), flags)) {
    return cli::printJSONFiltered(cmd.out(), setAlertsView(agentID, opts, events, applied, config), flags);
  }
  cmd.out() << fmt::format("{} webhook URL {} for events: {}\n", applied ? "set" : "would set", opts.url,
                           fmt::join(events, ", "));
  if (!applied) cmd.out() << kPreviewNote << '\n';
  return Error();
}

}  // namespace

std::unique_ptr<cmdline::Command> newNovelAgentSetAlertsCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<cmdline::Command>("set-alerts <agentId>",
                                                "Point an agent's webhook events at a URL in one command");
  cmd->longText =
      "Dry-run by default: shows the resulting webhook config. Re-run with --apply to write.\nKnown events: " +
      knownEventNames();
  cmd->example =
      "  velmora-il-cli agent set-alerts agent_abc --url https://hooks.example.com/hook --events "
      "transfer,finish_interaction --dry-run";
  // Unlike diff and health, this command is not marked read-only.
  cmd->annotations["il:mutates"] = "true";
  auto opts = std::make_shared<setAlertsOptions>();
  cmd->localFlags().stringVar(&opts->url, "url", "", "Webhook URL to point the events at (required)");
  cmd->localFlags().stringVar(&opts->events, "events", "",
                              "Comma-separated event names (required). Known: " + knownEventNames());
  cmd->localFlags().boolVar(&opts->apply, "apply", false, "Actually write the webhook config (default is a dry-run)");
  cmd->run = [&flags, opts](cmdline::Command& self, const cmdline::Args& args) {
    return runAgentSetAlerts(self, flags, *opts, args);
  };
  return cmd;
}

}  // namespace vl::commands::insights
