/*
 * Defines the `credits-spent` sub-group: one singleGet `get` leaf on
 * /v2/agent/{agentId}/credits-spent. Its integer flags year, month and day all go into the query
 * string.
 */
#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

// Only year sets SendRule::always and zeroIsCurrentYear. Month and day keep the FlagRow defaults
// for those fields.
constexpr cli::FlagRow kCreditsSpentGetFlags[] = {
    {.kind = cli::FlagKind::integer,
     .target = cli::FlagTarget::query,
     .key = "year",
     .usage = "Ano para filtrar",
     .send = cli::SendRule::always,
     .zeroIsCurrentYear = true},
    {.kind = cli::FlagKind::integer, .target = cli::FlagTarget::query, .key = "month", .usage = "Mês para filtrar"},
    {.kind = cli::FlagKind::integer, .target = cli::FlagTarget::query, .key = "day", .usage = "Dia para filtrar"},
};

// This leaf also sets noErrorPathProbe, which none of the other leaves shown here set.
constexpr cli::LeafRow kCreditsSpentGet{
    .name = "get",
    .recipe = cli::Recipe::singleGet,
    .path = "/v2/agent/{agentId}/credits-spent",
    .shortText = "Retorna o consumo de créditos por agente dentro de um período",
    .flags = kCreditsSpentGetFlags,
    .noErrorPathProbe = true,
};

constexpr const cli::LeafRow* kCreditsSpentLeaves[] = {&kCreditsSpentGet};

}  // namespace

constexpr cli::GroupRow agentCreditsSpentRow{.name = "credits-spent", .leaves = kCreditsSpentLeaves};

}  // namespace vl::commands::agent
