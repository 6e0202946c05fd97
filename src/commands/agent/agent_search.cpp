#include "commands/agent/agent.h"

namespace vl::cli {

namespace {

constexpr auto kGetFlags = agentPagedListFlags("Filtro pelo nome do canal");

constexpr LeafRow kGet{
    .group = "search",
    .name = "get",
    .recipe = Recipe::paginatedGet,
    .method = "GET",
    .path = "/v2/agent/{agentId}/search",
    .args = agentIdArg,
    .shortText = "Lista os canais de um agente",
    .example = "  velmora-il-cli agent search get 550e8400-e29b-41d4-a716-446655440000",
    .flags = kGetFlags,
    .noErrorPathProbe = true,
};

constexpr const LeafRow* kLeaves[] = {&kGet};

}  // namespace

constexpr GroupRow agentSearchRow{.name = "search", .shortText = "Get search for agent", .leaves = kLeaves};

std::unique_ptr<cmdline::Command> newAgentSearchCmd(rootFlags& flags) {
  return newEndpointGroupCmd(packedRows<agentSearchRow>, flags);
}

}  // namespace vl::cli
