#include "commands/agent/agent_rows.h"

namespace vl::cli {

namespace {

constexpr LeafRow kUpdate{
    .name = "update",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/active",
    .shortText = "Ativa um agente existente",
};

constexpr const LeafRow* kLeaves[] = {&kUpdate};

}  // namespace

constexpr GroupRow agentActiveRow{.name = "active", .leaves = kLeaves};

}  // namespace vl::cli
