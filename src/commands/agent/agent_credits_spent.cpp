#include "commands/agent/agent_rows.h"

namespace vl::cli {

namespace {

constexpr FlagRow kGetFlags[] = {
    {.kind = FlagKind::integer, .target = FlagTarget::query, .key = "year",
     .usage = "Ano para filtrar", .send = SendRule::always, .zeroIsCurrentYear = true},
    {.kind = FlagKind::integer, .target = FlagTarget::query, .key = "month",
     .usage = "Mês para filtrar"},
    {.kind = FlagKind::integer, .target = FlagTarget::query, .key = "day",
     .usage = "Dia para filtrar"},
};

constexpr LeafRow kGet{
    .name = "get",
    .recipe = Recipe::singleGet,
    .path = "/v2/agent/{agentId}/credits-spent",
    .shortText = "Retorna o consumo de créditos por agente dentro de um período",
    .flags = kGetFlags,
    .noErrorPathProbe = true,
};

constexpr const LeafRow* kLeaves[] = {&kGet};

}  // namespace

constexpr GroupRow agentCreditsSpentRow{.name = "credits-spent", .leaves = kLeaves};

}  // namespace vl::cli
