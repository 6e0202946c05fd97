#include "commands/agent/agent.h"

namespace vl::cli {

namespace {

constexpr LeafRow kUpdate{
    .group = "active",
    .name = "update",
    .recipe = Recipe::fieldFlags,
    .method = "PUT",
    .path = "/v2/agent/{agentId}/active",
    .args = agentIdArg,
    .shortText = "Ativa um agente existente",
    .example = "  velmora-il-cli agent active update 550e8400-e29b-41d4-a716-446655440000",
};

constexpr const LeafRow* kLeaves[] = {&kUpdate};

}  // namespace

constexpr GroupRow agentActiveRow{.name = "active", .shortText = "Update active for agent", .leaves = kLeaves};

std::unique_ptr<cmdline::Command> newAgentActiveCmd(rootFlags& flags) {
  return newEndpointGroupCmd(packedRows<agentActiveRow>, flags);
}

}  // namespace vl::cli
