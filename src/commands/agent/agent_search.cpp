/*
 * Declares the search sub-group of the agent rows: one paginated get that lists an agent's
 * channels, with the shared page and page-size flags and a query filter on the channel name.
 */
#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

constexpr cli::FlagRow kSearchGetFlags[] = {cli::kPageFlag, cli::kPageSizeFlag,
                                            cli::listQueryFlag("query", "Filtro pelo nome do canal")};

constexpr cli::LeafRow kSearchGet{
    .name = "get",
    .recipe = cli::Recipe::paginatedGet,
    .path = "/v2/agent/{agentId}/search",
    .shortText = "Lista os canais de um agente",
    .flags = kSearchGetFlags,
    .noErrorPathProbe = true,
};

constexpr const cli::LeafRow* kSearchLeaves[] = {&kSearchGet};

}  // namespace

constexpr cli::GroupRow agentSearchRow{.name = "search", .leaves = kSearchLeaves};

}  // namespace vl::commands::agent
