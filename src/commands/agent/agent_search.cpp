#include "commands/agent/agent_rows.h"

namespace vl::cli {

namespace {

constexpr FlagRow kGetFlags[] = {kPageFlag, kPageSizeFlag, listQueryFlag("query", "Filtro pelo nome do canal")};

constexpr LeafRow kGet{
    .name = "get",
    .recipe = Recipe::paginatedGet,
    .path = "/v2/agent/{agentId}/search",
    .shortText = "Lista os canais de um agente",
    .flags = kGetFlags,
    .noErrorPathProbe = true,
};

constexpr const LeafRow* kLeaves[] = {&kGet};

}  // namespace

constexpr GroupRow agentSearchRow{.name = "search", .leaves = kLeaves};

}  // namespace vl::cli
