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
// workspaces; the root adds version last. Each is registered by name and built when a
// command line or a listing reaches it, so a run builds only what it uses.
void registerCommands(cmdline::Command& root, cli::rootFlags& flags) {
  using Ctor = std::unique_ptr<cmdline::Command> (*)(cli::rootFlags&);
  auto lazily = [&](cmdline::Text name, Ctor ctor) {
    root.addLazyCommand(std::move(name), [ctor, &flags] { return ctor(flags); });
  };
  root.addLazyCommand("agent", [&flags] { return agent::newAgentCmd(flags, insights::agentInsightCmds()); });
  lazily("assistant", resources::newAssistantCmd);
  lazily("channel", resources::newChannelCmd);
  lazily("contact", resources::newContactCmd);
  lazily("custom-field", resources::newCustomFieldCmd);
  lazily("intention", resources::newIntentionCmd);
  lazily("mcp", resources::newMcpCmd);
  lazily("training", resources::newTrainingCmd);
  lazily("workspace", resources::newWorkspaceCmd);
  lazily("doctor", account::newDoctorCmd);
  lazily("auth", account::newAuthCmd);
  root.addLazyCommand("agent-context", [&root, &flags] { return account::newAgentContextCmd(root, flags); });
  lazily("profile", account::newProfileCmd);
  lazily("feedback", account::newFeedbackCmd);
  lazily("which", account::newWhichCmd);
  lazily("import", sync::newImportCmd);
  lazily("search", sync::newSearchCmd);
  lazily("sync", sync::newSyncCmd);
  lazily("tail", sync::newTailCmd);
  lazily("analytics", sync::newAnalyticsCmd);
  lazily("workflow", sync::newWorkflowCmd);
  lazily("chats", insights::newNovelChatsCmd);
  lazily("conversations", insights::newNovelConversationsCmd);
  lazily("credits", insights::newNovelCreditsCmd);
  lazily("handoff", insights::newNovelHandoffCmd);
  lazily("interactions", insights::newNovelInteractionsCmd);
  lazily("api", account::newAPICmd);
  lazily("chat", resources::newChatPromotedCmd);
  lazily("interaction", resources::newInteractionPromotedCmd);
  lazily("workspaces", resources::newWorkspacesPromotedCmd);
}

}  // namespace vl::commands
