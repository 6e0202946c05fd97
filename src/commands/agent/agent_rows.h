// The rows of the hidden `agent` group, which the endpoint builder turns into
// commands.
#pragma once

#include "cli/endpoint_rows.h"

namespace vl::commands::agent {

// The agent's own row, with its sub-groups in registration order; each sub-group
// row is defined in a file of its own.
extern const cli::GroupRow agentGroupRow;
extern const cli::GroupRow agentActiveRow;
extern const cli::GroupRow agentAddMessageRow;
extern const cli::GroupRow agentConversationRow;
extern const cli::GroupRow agentCreateChannelRow;
extern const cli::GroupRow agentCreditsSpentRow;
extern const cli::GroupRow agentIdleActionsRow;
extern const cli::GroupRow agentInactiveRow;
extern const cli::GroupRow agentIntentionsRow;
extern const cli::GroupRow agentListBehaviorHistoryRow;
extern const cli::GroupRow agentMcpRow;
extern const cli::GroupRow agentSearchRow;
extern const cli::GroupRow agentSettingsRow;
extern const cli::GroupRow agentTrainingsRow;
extern const cli::GroupRow agentTransferRulesRow;
extern const cli::GroupRow agentWebhooksRow;

}  // namespace vl::commands::agent
