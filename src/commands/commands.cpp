/*
 * Gathers every top-level command into one constant table, which commandRows exposes as a span.
 * Plain rows pair a name with its constructor. Five rows carry a name only, and each of those
 * names is the first word of one or more two-word insight rows further down. Insight rows also
 * carry a one-line summary, one of the group headings below and a hint on when to pick the
 * command.
 */
#include "commands/commands.h"

#include "commands/account/agent_context.h"
#include "commands/account/api_discovery.h"
#include "commands/account/auth.h"
#include "commands/account/doctor.h"
#include "commands/account/feedback.h"
#include "commands/account/profile.h"
#include "commands/account/which.h"
#include "commands/agent/agent.h"
#include "commands/insights/insights.h"
#include "commands/resources/resources.h"
#include "commands/sync/analytics.h"
#include "commands/sync/import.h"
#include "commands/sync/search.h"
#include "commands/sync/sync.h"
#include "commands/sync/tail.h"
#include "commands/sync/workflow.h"

namespace vl::commands {
namespace {

using namespace insights;

// Four shared headings. Insight rows of the same theme point at the same string, so their group
// text is identical.
constexpr std::string_view kCreditsGroup = "Credits & economics";
constexpr std::string_view kConversationsGroup = "Conversations & handoff";
constexpr std::string_view kAgentOpsGroup = "Agent ops & audit";
constexpr std::string_view kBulkGroup = "Bulk operations";

// chats, conversations, credits, handoff and interactions are name-only rows, each the first word
// of later rows such as chats find and interactions digest. agent has a constructor of its own and
// also heads agent diff, audit, health, bulk-set-model and set-alerts. chat, interaction and
// workspaces use the promoted constructors from resources. In the insight rows the fields after
// the constructor are, by their content, a summary, a group heading and a pick-this hint.
constexpr cli::CommandRow kCommands[] = {
    {"agent", agent::newAgentCmd},
    {"assistant", resources::newAssistantCmd},
    {"channel", resources::newChannelCmd},
    {"contact", resources::newContactCmd},
    {"custom-field", resources::newCustomFieldCmd},
    {"intention", resources::newIntentionCmd},
    {"mcp", resources::newMcpCmd},
    {"training", resources::newTrainingCmd},
    {"workspace", resources::newWorkspaceCmd},
    {"doctor", account::newDoctorCmd},
    {"auth", account::newAuthCmd},
    {"agent-context", account::newAgentContextCmd},
    {"profile", account::newProfileCmd},
    {"feedback", account::newFeedbackCmd},
    {"which", account::newWhichCmd},
    {"import", sync::newImportCmd},
    {"search", sync::newSearchCmd},
    {"sync", sync::newSyncCmd},
    {"tail", sync::newTailCmd},
    {"analytics", sync::newAnalyticsCmd},
    {"workflow", sync::newWorkflowCmd},
    {"chats"},
    {"conversations"},
    {"credits"},
    {"handoff"},
    {"interactions"},
    {"api", account::newAPICmd},
    {"chat", resources::newChatPromotedCmd},
    {"interaction", resources::newInteractionPromotedCmd},
    {"workspaces", resources::newWorkspacesPromotedCmd},

    {"credits trend", newNovelCreditsTrendCmd,
     "See how credits drain over time and which agent is the heavy spender, before a runaway bill.", kCreditsGroup,
     "Pick this when asked whether credit usage is normal or spiking and which agent caused it."},
    {"credits alert", newNovelCreditsAlertCmd,
     "Scriptable check that returns a typed nonzero exit code when balance or daily burn breaches a threshold.",
     kCreditsGroup, "Pick this to wire credit guardrails into cron or CI without polling the dashboard."},
    {"handoff queue", newNovelHandoffQueueCmd,
     "List conversations the bot escalated to a human, oldest-first, with wait time and last message.",
     kConversationsGroup,
     "Pick this to find who is waiting on a human right now instead of clicking through the chat list."},
    {"conversations search", newNovelConversationsSearchCmd,
     "Full-text search across every synced chat message, offline.", kConversationsGroup,
     "Pick this to find every conversation mentioning a topic without paging the API per chat."},
    {"chats find", newNovelChatsFindCmd, "Resolve a phone number to its contact, chat, and owning agent.",
     kConversationsGroup,
     "Pick this when you have a customer phone number and need the chatId to act on the conversation."},
    {"agent diff", newNovelAgentDiffCmd,
     "Field-level diff of settings, webhooks, intentions, transfer-rules and idle-actions between two agents.",
     kAgentOpsGroup, "Pick this when two agents should be configured the same but one is misbehaving."},
    {"agent audit", newNovelAgentAuditCmd,
     "Deep single-agent diagnostic with a score and errors/warnings/recommendations across config, training, "
     "webhooks and behavior.",
     kAgentOpsGroup, "Pick this to find why an agent is misconfigured or underperforming in one command."},
    {"interactions digest", newNovelInteractionsDigestCmd,
     "Per-agent interaction counts, status breakdown, average duration and handoff rate over a window.", kAgentOpsGroup,
     "Pick this for a numeric service summary you can pipe into an LLM for prose."},
    {"agent health", newNovelAgentHealthCmd,
     "One row per agent: active flag, channel count, open handoffs, last interaction, training count, period "
     "credit spend.",
     kAgentOpsGroup, "Pick this for an at-a-glance status sweep across every agent in the account."},
    {"agent bulk-set-model", newNovelAgentBulkSetModelCmd,
     "Migrate every agent on a deprecated LLM model to a new model in one command.", kBulkGroup,
     "Pick this when a model is deprecated and many agents must move at once."},
    {"chats broadcast", newNovelChatsBroadcastCmd,
     "Send a message to many contacts/chats at once, with a safety dry-run.", kBulkGroup,
     "Pick this for a controlled campaign or announcement across known contacts."},
    {"agent set-alerts", newNovelAgentSetAlertsCmd,
     "Point an agent's webhook events (new message, transfer, finish, lack-of-knowledge, etc.) at a URL in one "
     "command.",
     kBulkGroup, "Pick this to wire agent events into Slack/n8n/Make without hand-building the webhook payload."},
};

}  // namespace

// Returns a view over the static array, not a copy. The span therefore stays valid for the whole
// program run.
std::span<const cli::CommandRow> commandRows() { return kCommands; }

}  // namespace vl::commands
