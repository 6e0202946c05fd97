#include "commands/agent/agent_rows.h"

namespace vl::cli {

namespace {

constexpr LeafRow kUpdate{
    .name = "update",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/inactive",
    .shortText = "Inativa um agente existente",
};

constexpr const LeafRow* kLeaves[] = {&kUpdate};

}  // namespace

constexpr GroupRow agentInactiveRow{.name = "inactive", .leaves = kLeaves};

}  // namespace vl::cli
