/*
 * Defines the `active` sub-group: one fieldFlags `update` leaf on /v2/agent/{agentId}/active. It
 * declares no flags of its own.
 */
#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

constexpr cli::LeafRow kActiveUpdate{
    .name = "update",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/active",
    .shortText = "Ativa um agente existente",
};

constexpr const cli::LeafRow* kActiveLeaves[] = {&kActiveUpdate};

}  // namespace

constexpr cli::GroupRow agentActiveRow{.name = "active", .leaves = kActiveLeaves};

}  // namespace vl::commands::agent
