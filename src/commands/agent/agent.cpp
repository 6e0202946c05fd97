/*
 * Declares the hidden `agent` group as constant data: three leaves on /v2/agent/{agentId} and
 * fifteen sub-group rows defined in the sibling files. newEndpointGroupCmd turns the whole tree
 * into commands. Each leaf's recipe field selects how the builder makes that command. The update
 * leaf takes its flags from cli::kAgentProfileFlags rather than from a local table.
 */
#include "commands/agent/agent.h"

#include "cli/agent_fields.h"
#include "cli/endpoint.h"
#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

constexpr cli::LeafRow kAgentDelete{
    .name = "delete",
    .recipe = cli::Recipe::remove,
    .path = "/v2/agent/{agentId}",
    .shortText = "Remover agente",
};

constexpr cli::LeafRow kAgentGet{
    .name = "get",
    .recipe = cli::Recipe::singleGet,
    .path = "/v2/agent/{agentId}",
    .shortText = "Busca dados do agente por ID",
};

constexpr cli::LeafRow kAgentUpdate{
    .name = "update",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}",
    .shortText = "Atualiza os detalhes de um agente existente",
    .flags = cli::kAgentProfileFlags,
};

// The leaves in the order they are given to the group: delete, get, update.
constexpr const cli::LeafRow* kAgentLeaves[] = {&kAgentDelete, &kAgentGet, &kAgentUpdate};

// Registration order of the sub-groups; the insight commands follow them.
constexpr const cli::GroupRow* kSubGroups[] = {
    &agentActiveRow,        &agentAddMessageRow,    &agentConversationRow,
    &agentCreateChannelRow, &agentCreditsSpentRow,  &agentIdleActionsRow,
    &agentInactiveRow,      &agentIntentionsRow,    &agentListBehaviorHistoryRow,
    &agentMcpRow,           &agentSearchRow,        &agentSettingsRow,
    &agentTrainingsRow,     &agentTransferRulesRow, &agentWebhooksRow,
};

}  // namespace

constexpr cli::GroupRow agentGroupRow{.name = "agent", .leaves = kAgentLeaves, .subGroups = kSubGroups};

// Nothing is built here beyond handing the row and the flags to the shared endpoint builder.
std::unique_ptr<cmdline::Command> newAgentCmd(cli::rootFlags& flags) {
  return newEndpointGroupCmd(agentGroupRow, flags);
}

}  // namespace vl::commands::agent
