// credits alert: a balance check for cron jobs and CI, exit code 7 below the threshold.
#include <cmath>
#include <memory>
#include <ostream>

#include <fmt/core.h>

#include "cli/api_errors.h"
#include "cli/errors.h"
#include "cli/group.h"
#include "cli/output.h"
#include "commands/insights/insight_helpers.h"
#include "commands/insights/insights.h"

namespace vl::commands::insights {
namespace {

struct alertOptions {
  double threshold = 0;
  std::string workspace{};
};

// breached is set by runCreditsAlert as balance < threshold, and status is derived from it.
struct creditAlertView {
  double balance = 0;
  double threshold = 0;
  bool breached = false;

  std::string_view status() const { return breached ? "below_threshold" : "ok"; }
  json::Value toJSON() const {
    return json::Value::object({{"balance", json::Value::number(balance)},
                                {"threshold", json::Value::number(threshold)},
                                {"breached", json::Value::boolean(breached)},
                                {"status", json::Value::string(std::string(status()))}});
  }
};

// Reads the balance with a single GET on the workspace credits path. The value is rounded by
// round2 before it is compared.
Result<double> readBalance(const cli::rootFlags& flags, const std::string& workspace) {
  Result<LiveSession> live = LiveSession::start(flags);
  if (!live) return live.error();
  Result<std::string> path = workspacePath(live->ctx(), live->client(), workspace, "/credits");
  if (!path) return cli::classifyAPIError(path.error(), &flags);
  Result<std::string> body = live->client().GetWithHeaders(live->ctx(), *path, nullptr, {});
  if (!body) return cli::classifyAPIError(body.error(), &flags);
  std::optional<double> amount = extractCredits(*body);
  // An unreadable amount is an error here, not a balance of zero.
  if (!amount) return Error::make("could not read credit balance from response");
  return round2(*amount);
}

Error runCreditsAlert(cmdline::Command& cmd, const cli::rootFlags& flags, const alertOptions& opts) {
  if (flags.dryRun) {
    cmd.out() << "would check workspace credit balance against the threshold\n";
    return Error();
  }
  // Written so that a threshold that is not a number fails too.
  if (!(opts.threshold > 0)) return usageFailure(cmd, "--threshold must be greater than 0");
  // Every balance would be below it: the check could never pass.
  if (std::isinf(opts.threshold)) return usageFailure(cmd, "--threshold must be a finite number");
  Result<double> balance = readBalance(flags, opts.workspace);
  if (!balance) return balance.error();

  // The comparison is strict, so a balance equal to the threshold passes. Example: balance 1000.00
  // with --threshold 1000 gives status "ok" and exit 0.
  const creditAlertView view{.balance = *balance, .threshold = opts.threshold, .breached = *balance < opts.threshold};
  // The report is printed before the breach error is returned, so scripts get both the output and
  // the nonzero exit. A failed JSON print returns its own error instead.
  if (cli::jsonMode(cmd.out(), flags)) {
    if (Error err = cli::printJSONFiltered(cmd.out(), view.toJSON(), flags)) return err;
  } else {
    cmd.out() << fmt::format("balance {:.2f} / threshold {:.2f} -> {}\n", view.balance, view.threshold, view.status());
  }
  if (!view.breached) return Error();
  // The code used is exitRateLimited, which the long help text documents as 7.
  return cli::newCliError(
      cli::exitRateLimited,
      Error::make(fmt::format("credit balance {:.2f} is below threshold {:.2f}", view.balance, view.threshold)));
}

}  // namespace

std::unique_ptr<cmdline::Command> newNovelCreditsAlertCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<cmdline::Command>(
      "alert", "Exit nonzero (code 7) when the workspace credit balance is below a threshold");
  cmd->longText =
      "Scriptable balance check for cron/CI. Exit codes: 0 = balance OK, 7 = below threshold, 2 = usage error.\n"
      "For interactive trend exploration use 'credits trend'.";
  cmd->example = "  velmora-il-cli credits alert --threshold 1000";
  cli::markReadOnly(*cmd);
  cmd->annotations["il:typed-exit-codes"] = "0,7";
  // The annotations record the exit codes the command may use and an argument set that makes it
  // run.
  cmd->annotations["il:happy-args"] = "--threshold=1";
  auto opts = std::make_shared<alertOptions>();
  cmd->localFlags().float64Var(&opts->threshold, "threshold", 0,
                               "Alert when balance falls below this value (required, > 0)");
  cmd->localFlags().stringVar(&opts->workspace, "workspace", "", "Workspace ID (default: first workspace)");
  cmd->run = [&flags, opts](cmdline::Command& self, const cmdline::Args&) {
    return runCreditsAlert(self, flags, *opts);
  };
  return cmd;
}

}  // namespace vl::commands::insights
