/*
 * Defines the `inactive` sub-group: one fieldFlags `update` leaf on /v2/agent/{agentId}/inactive
 * with no flags of its own.
 */
#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

constexpr cli::LeafRow kInactiveUpdate{
    .name = "update",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/inactive",
    .shortText = "Inativa um agente existente",
};

constexpr const cli::LeafRow* kInactiveLeaves[] = {&kInactiveUpdate};

}  // namespace

constexpr cli::GroupRow agentInactiveRow{.name = "inactive", .leaves = kInactiveLeaves};

}  // namespace vl::commands::agent
