#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

constexpr cli::FlagRow kGetFlags[] = {cli::kPageFlag, cli::kPageSizeFlag,
                                      cli::listQueryFlag("query", "Filtro pelo nome do canal")};

constexpr cli::LeafRow kGet{
    .name = "get",
    .recipe = cli::Recipe::paginatedGet,
    .path = "/v2/agent/{agentId}/search",
    .shortText = "Lista os canais de um agente",
    .flags = kGetFlags,
    .noErrorPathProbe = true,
};

constexpr const cli::LeafRow* kLeaves[] = {&kGet};

}  // namespace

constexpr cli::GroupRow agentSearchRow{.name = "search", .leaves = kLeaves};

}  // namespace vl::commands::agent
