/*
 * Builds the `interactions` group with the shared insight group helper and mounts the digest
 * subcommand, its only child here.
 */
#include "commands/insights/interactions.h"

#include "commands/insights/insight_helpers.h"

namespace vl::commands::insights {

std::unique_ptr<cmdline::Command> newNovelInteractionsCmd(cli::rootFlags& flags) {
  std::unique_ptr<cmdline::Command> group =
      newInsightGroupCmd("interactions", "interactions subcommands: digest", flags);
  // The digest builder takes the same root flags by reference, so the group and its child read one
  // set of global options.
  group->addCommand(newNovelInteractionsDigestCmd(flags));
  return group;
}

}  // namespace vl::commands::insights
