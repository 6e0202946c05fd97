#include "commands/commands.h"

#include "commands/account/agent_context.h"
#include "commands/account/api_discovery.h"
#include "commands/account/auth.h"
#include "commands/account/doctor.h"
#include "commands/account/feedback.h"
#include "commands/account/profile.h"
#include "commands/account/which.h"
#include "commands/agent/agent.h"
#include "commands/insights/chats.h"
#include "commands/insights/conversations.h"
#include "commands/insights/credits.h"
#include "commands/insights/handoff.h"
#include "commands/insights/insights.h"
#include "commands/insights/interactions.h"
#include "commands/resources/resources.h"
#include "commands/sync/analytics.h"
#include "commands/sync/import.h"
#include "commands/sync/search.h"
#include "commands/sync/sync.h"
#include "commands/sync/tail.h"
#include "commands/sync/workflow.h"

namespace vl::commands {

// Registration order of the top-level commands: agent, assistant, channel, contact,
// custom-field, intention, mcp, training, workspace, doctor, auth, agent-context (given
// the root), profile, feedback, which, import, search, sync, tail, analytics, workflow,
// chats, conversations, credits, handoff, interactions, api, chat, interaction,
// workspaces; the root adds version last.
void registerCommands(cmdline::Command& root, cli::rootFlags& flags) {
  root.addCommand(cli::newAgentCmd(flags, cli::agentInsightCmds()));
  root.addCommand(cli::newAssistantCmd(flags));
  root.addCommand(cli::newChannelCmd(flags));
  root.addCommand(cli::newContactCmd(flags));
  root.addCommand(cli::newCustomFieldCmd(flags));
  root.addCommand(cli::newIntentionCmd(flags));
  root.addCommand(cli::newMcpCmd(flags));
  root.addCommand(cli::newTrainingCmd(flags));
  root.addCommand(cli::newWorkspaceCmd(flags));
  root.addCommand(cli::newDoctorCmd(flags));
  root.addCommand(cli::newAuthCmd(flags));
  root.addCommand(cli::newAgentContextCmd(root, flags));
  root.addCommand(cli::newProfileCmd(flags));
  root.addCommand(cli::newFeedbackCmd(flags));
  root.addCommand(cli::newWhichCmd(flags));
  root.addCommand(cli::newImportCmd(flags));
  root.addCommand(cli::newSearchCmd(flags));
  root.addCommand(cli::newSyncCmd(flags));
  root.addCommand(cli::newTailCmd(flags));
  root.addCommand(cli::newAnalyticsCmd(flags));
  root.addCommand(cli::newWorkflowCmd(flags));
  root.addCommand(cli::newNovelChatsCmd(flags));
  root.addCommand(cli::newNovelConversationsCmd(flags));
  root.addCommand(cli::newNovelCreditsCmd(flags));
  root.addCommand(cli::newNovelHandoffCmd(flags));
  root.addCommand(cli::newNovelInteractionsCmd(flags));
  root.addCommand(cli::newAPICmd(flags));
  root.addCommand(cli::newChatPromotedCmd(flags));
  root.addCommand(cli::newInteractionPromotedCmd(flags));
  root.addCommand(cli::newWorkspacesPromotedCmd(flags));
}

}  // namespace vl::commands
