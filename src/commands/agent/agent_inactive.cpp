#include "commands/agent/agent.h"

namespace vl::cli {

namespace {

constexpr LeafRow kUpdate{
    .group = "inactive",
    .name = "update",
    .recipe = Recipe::fieldFlags,
    .method = "PUT",
    .path = "/v2/agent/{agentId}/inactive",
    .args = agentIdArg,
    .shortText = "Inativa um agente existente",
    .example = "  velmora-il-cli agent inactive update 550e8400-e29b-41d4-a716-446655440000",
};

constexpr const LeafRow* kLeaves[] = {&kUpdate};

}  // namespace

constexpr GroupRow agentInactiveRow{.name = "inactive", .shortText = "Update inactive for agent", .leaves = kLeaves};

std::unique_ptr<cmdline::Command> newAgentInactiveCmd(rootFlags& flags) {
  return newEndpointGroupCmd(packedRows<agentInactiveRow>, flags);
}

}  // namespace vl::cli
