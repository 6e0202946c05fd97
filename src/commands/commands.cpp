#include "commands/commands.h"

#include "commands/agent/agent.h"
#include "commands/insights/insights.h"
#include "commands/sync/sync.h"

namespace vl::commands {

// Registration order of the top-level commands: agent, assistant, channel, contact,
// custom-field, intention, mcp, training, workspace, doctor, auth, agent-context (given
// the root), profile, feedback, which, import, search, sync, tail, analytics, workflow,
// chats, conversations, credits, handoff, interactions, api, chat, interaction,
// workspaces; the root adds version last.
void registerCommands(cmdline::Command& root, cli::rootFlags& flags) {
  root.addCommand(cli::newAgentCmd(flags, cli::agentInsightCmds()));
  root.addCommand(cli::newSyncCmd(flags));
}

}  // namespace vl::commands
