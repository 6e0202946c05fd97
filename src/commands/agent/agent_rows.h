// The rows of the hidden `agent` group, which the endpoint builder turns into
// commands.
#pragma once

#include "cli/endpoint_rows.h"

namespace vl::cli {

// The agent's own row, with its sub-groups in registration order; each sub-group
// row is defined in a file of its own.
extern const GroupRow agentGroupRow;
extern const GroupRow agentActiveRow;
extern const GroupRow agentAddMessageRow;
extern const GroupRow agentConversationRow;
extern const GroupRow agentCreateChannelRow;
extern const GroupRow agentCreditsSpentRow;
extern const GroupRow agentIdleActionsRow;
extern const GroupRow agentInactiveRow;
extern const GroupRow agentIntentionsRow;
extern const GroupRow agentListBehaviorHistoryRow;
extern const GroupRow agentMcpRow;
extern const GroupRow agentSearchRow;
extern const GroupRow agentSettingsRow;
extern const GroupRow agentTrainingsRow;
extern const GroupRow agentTransferRulesRow;
extern const GroupRow agentWebhooksRow;

}  // namespace vl::cli
