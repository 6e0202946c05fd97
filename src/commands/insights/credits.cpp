/*
 * Builds the credits command group through the shared insight-group helper and attaches the alert
 * and trend subcommands, in that order.
 */
#include "commands/insights/credits.h"

#include "commands/insights/insight_helpers.h"

namespace vl::commands::insights {

std::unique_ptr<cmdline::Command> newNovelCreditsCmd(cli::rootFlags& flags) {
  std::unique_ptr<cmdline::Command> group = newInsightGroupCmd("credits", "credits subcommands: alert, trend", flags);
  group->addCommand(newNovelCreditsAlertCmd(flags));
  group->addCommand(newNovelCreditsTrendCmd(flags));
  return group;
}

}  // namespace vl::commands::insights
