/*
 * Builds the handoff group command through newInsightGroupCmd and attaches the queue subcommand,
 * both bound to the same root flags.
 */
#include "commands/insights/handoff.h"

#include "commands/insights/insight_helpers.h"

namespace vl::commands::insights {

std::unique_ptr<cmdline::Command> newNovelHandoffCmd(cli::rootFlags& flags) {
  std::unique_ptr<cmdline::Command> group = newInsightGroupCmd("handoff", "handoff subcommands: queue", flags);
  group->addCommand(newNovelHandoffQueueCmd(flags));
  return group;
}

}  // namespace vl::commands::insights
