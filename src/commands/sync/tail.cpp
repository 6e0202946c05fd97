/*
 * Runs the tail command: runTail checks the resource name, makes an uncached client, blocks the
 * stop signals, does one fetch and then, when following, hands over to followTicks. Each poll goes
 * through fetchAndEmit, which splits an array answer into items and writes each as an NDJSON line
 * built by dataEventLine. The wait between polls is stopSignals::waitFor on the blocked signals,
 * so one call both sleeps until the due time and notices a stop; nextTick keeps the due times on
 * the original phase.
 */
#include "commands/sync/tail.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <ostream>

#include <fmt/format.h>

#include "cli/client_factory.h"
#include "cli/errors.h"
#include "cli/group.h"
#include "cli/output.h"
#include "cli/root.h"
#include "cli/streams.h"
#include "json/json.h"
#include "json/raw.h"
#include "text/quote.h"
#include "text/timestamp.h"

namespace vl::commands::sync {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// The names runTail accepts; the request path is "/" followed by the name.
constexpr std::array<std::string_view, 12> kTailResources = {
    "agent",     "assistant",   "channel", "chat",     "contact",   "custom-field",
    "intention", "interaction", "mcp",     "training", "workspace", "workspaces",
};

constexpr std::string_view kTailLong =
    "Tail streams live data changes by polling the API at configurable intervals.\n"
    "Events are emitted as NDJSON to stdout for piping to other tools.\n"
    "Gracefully shuts down on SIGTERM/SIGINT.\n\n"
    "Note: For APIs with WebSocket or SSE support, a future version will use\n"
    "native streaming instead of polling.";

constexpr std::string_view kTailExample =
    "  # Tail all changes every 10 seconds\n"
    "  velmora-il-cli tail --interval 10s\n\n"
    "  # Tail a specific resource\n"
    "  velmora-il-cli tail messages --interval 5s\n\n"
    "  # Pipe to jq for filtering\n"
    "  velmora-il-cli tail events --interval 30s | jq 'select(.type == \"error\")'";

struct tailOptions {
  std::string resource;
  text::Duration interval = std::chrono::seconds(10);
  bool follow = true;
};

bool knownResource(std::string_view name) {
  return std::find(kTailResources.begin(), kTailResources.end(), name) != kTailResources.end();
}

Error printResourceList(cmdline::Command& cmd, const cli::rootFlags& flags) {
  json::Value names = json::Value::array();
  for (std::string_view name : kTailResources) names.push(json::Value::string(std::string(name)));
  json::Value note =
      json::Value::object({{"note", json::Value::string("tail requires a resource name; pass one of the listed names")},
                           {"resources", std::move(names)}});
  return cli::printJSONFiltered(cmd.out(), note, flags);
}

// Polls at every tick until a signal arrives; a failed poll only warns, but
// output that can no longer be written ends the command with its error.
Error followTicks(cmdline::Command& cmd, stopSignals& signals, const resourceGetter& getter, const std::string& path,
                  text::Duration interval, std::ostream& events) {
  // The first tick is due one interval out, because runTail has already done the initial fetch.
  SteadyTime due = std::chrono::steady_clock::now() + interval;
  // A due time already past gives a negative wait, which only checks for a pending signal; a
  // signal ends the loop.
  while (!signals.waitFor(due - std::chrono::steady_clock::now())) {
    if (Error err = fetchAndEmit(vl::Context(), getter, path, events)) {
      // A failed output stream ends the command with its error; any other failure only warns and
      // polling goes on.
      if (!events) return err;
      cmd.err() << fmt::format("warning: poll failed: {}\n", text::escapeControls(err.message()));
    }
    due = nextTick(due, std::chrono::steady_clock::now(), interval);
  }
  cmd.err() << "\nShutting down gracefully...\n";
  return Error();
}

Error runTail(cmdline::Command& cmd, const cli::rootFlags& flags, const tailOptions& opts, const cmdline::Args& args) {
  // A positional argument takes precedence over --resource.
  const std::string resource = args.empty() ? opts.resource : args.front();
  if (resource.empty()) {
    // Under --json a missing name prints the list of names instead of failing.
    if (flags.asJSON) return printResourceList(cmd, flags);
    return Error::make("resource name required (e.g., 'tail messages')");
  }
  if (!knownResource(resource)) {
    return Error::make(fmt::format("unknown resource {}; known resources: [{}]", text::quote(resource),
                                   fmt::join(kTailResources, " ")));
  }
  auto c = cli::newClient(flags);
  if (!c) return c.error();
  client::Client& api = **c;
  api.NoCache = true;
  // The environment value "1" under that name turns following off, leaving one poll.
  const bool follow = opts.follow && flags.env.get("IRONLEAF_DOGFOOD") != "1";
  // A zero or negative interval is refused only when following.
  if (follow && opts.interval <= text::Duration::zero()) {
    return cli::usageErr(Error::make(
        fmt::format("--interval must be positive while following, got {}; use --follow=false for a single poll",
                    text::formatDuration(opts.interval))));
  }
  // Built before the first fetch, so a signal arriving during it stays queued and ends the loop at
  // the first wait.
  stopSignals signals;
  std::ostream& events = cli::processStdout();
  const std::string path = "/" + resource;
  // The getter refers to the client owned by `c`, which lives until runTail returns.
  const resourceGetter getter = [&api](const vl::Context& ctx, std::string_view p) { return api.Get(ctx, p); };
  if (follow) {
    cmd.err() << fmt::format("Tailing {} every {} (Ctrl+C to stop)\n", resource, text::formatDuration(opts.interval));
  }
  if (Error err = fetchAndEmit(vl::Context(), getter, path, events)) {
    if (!events) return err;
    cmd.err() << fmt::format("warning: initial fetch failed: {}\n", text::escapeControls(err.message()));
  }
  if (!follow) return Error();
  return followTicks(cmd, signals, getter, path, opts.interval, events);
}

}  // namespace

struct stopSignals::state {
  sigset_t stop;
  sigset_t previous;
};

stopSignals::stopSignals() : state_(std::make_unique<state>()) {
  sigemptyset(&state_->stop);
  sigaddset(&state_->stop, SIGINT);
  sigaddset(&state_->stop, SIGTERM);
  // The old mask is kept so the destructor can put it back.
  pthread_sigmask(SIG_BLOCK, &state_->stop, &state_->previous);
}

stopSignals::~stopSignals() {
  // Zero-length waits consume every pending stop signal, so none is delivered when the old mask
  // returns.
  while (waitFor(std::chrono::nanoseconds::zero())) {
  }
  pthread_sigmask(SIG_SETMASK, &state_->previous, nullptr);
}

bool stopSignals::waitFor(std::chrono::nanoseconds d) {
  const SteadyTime deadline = std::chrono::steady_clock::now() + std::max(d, std::chrono::nanoseconds::zero());
  for (;;) {
    const auto left =
        std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero());
    // Splits the remaining time for timespec: 1.5 s becomes 1 second and 500000000 nanoseconds.
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec timeout{
        static_cast<time_t>(secs.count()),
        static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - secs).count())};
    // sigtimedwait takes the signal off the pending set and returns its number, zero or more.
    if (sigtimedwait(&state_->stop, nullptr, &timeout) >= 0) return true;
    // On EINTR the loop waits again for whatever is left until the same deadline.
    if (errno != EINTR) return false;  // EAGAIN: the time is up
  }
}

SteadyTime nextTick(SteadyTime lastDue, SteadyTime now, std::chrono::nanoseconds interval) {
  const SteadyTime next = lastDue + interval;
  if (next > now) return next;
  // Integer division of durations finds the last due time at or before now. With lastDue 0,
  // interval 10 s and now 35 s, the next tick would be 10 s, already past, so the result is 0 + 3
  // × 10 = 30 s, taken at once.
  return lastDue + (now - lastDue) / interval * interval;
}

Result<std::string> dataEventLine(std::string_view item, std::chrono::system_clock::time_point at) {
  auto data = json::compactRaw(item);
  if (!data) return Error::context("answer is not JSON", data.error());
  // Doubled braces print literal braces; the line ends with a newline.
  return fmt::format("{{\"data\":{},\"event\":\"data\",\"timestamp\":\"{}\"}}\n", *data, text::formatRFC3339(at));
}

Error fetchAndEmit(const vl::Context& ctx, const resourceGetter& getter, std::string_view path, std::ostream& events) {
  auto body = getter(ctx, path);
  if (!body) return body.error();
  // An answer that does not decode as an array is emitted whole, as one item.
  auto items = json::decodeRawArray(*body);
  const std::vector<std::string_view> whole{*body};
  for (std::string_view item : items ? *items : whole) {
    // Each item gets its own timestamp.
    auto line = dataEventLine(item, std::chrono::system_clock::now());
    if (!line) return line.error();
    events << *line;
    // The stream is checked after every line, so the first failed write stops the poll.
    if (Error err = cli::outputError(events)) return err;
  }
  return Error();
}

std::unique_ptr<cmdline::Command> newTailCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<cmdline::Command>("tail [resource]",
                                                "Stream live changes by polling the API at regular intervals");
  cmd->longText = std::string(kTailLong);
  cmd->example = std::string(kTailExample);
  cli::markReadOnly(*cmd);
  cmd->annotations["il:no-error-path-probe"] = "true";
  // Shared so the flag targets stay alive as long as the run lambda holds them.
  auto opts = std::make_shared<tailOptions>();
  cmd->localFlags().stringVar(&opts->resource, "resource", "", "Resource type to tail");
  cmd->localFlags().durationVar(&opts->interval, "interval", std::chrono::seconds(10), "Poll interval");
  cmd->localFlags().boolVar(&opts->follow, "follow", true, "Keep running (set --follow=false for single poll)");
  // `flags` is captured by reference and must outlive the command.
  cmd->run = [&flags, opts](cmdline::Command& self, const cmdline::Args& args) {
    return runTail(self, flags, *opts, args);
  };
  return cmd;
}

}  // namespace vl::commands::sync
