/*
 * Builds the conversations command group through the shared insight-group helper and attaches the
 * search subcommand, the only child it adds.
 */
#include "commands/insights/conversations.h"

#include "commands/insights/insight_helpers.h"

namespace vl::commands::insights {

std::unique_ptr<cmdline::Command> newNovelConversationsCmd(cli::rootFlags& flags) {
  std::unique_ptr<cmdline::Command> group =
      newInsightGroupCmd("conversations", "conversations subcommands: search", flags);
  group->addCommand(newNovelConversationsSearchCmd(flags));
  return group;
}

}  // namespace vl::commands::insights
