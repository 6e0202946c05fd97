#include "commands/agent/agent_rows.h"

namespace vl::cli {

namespace {

constexpr FlagRow kGetFlags[] = {
    {.kind = FlagKind::string, .target = FlagTarget::query, .key = "page",
     .usage = "Número da página (iniciando em 0)", .send = SendRule::always, .required = true},
    {.kind = FlagKind::integer, .target = FlagTarget::query, .key = "pageSize",
     .usage = "Quantidade de registros por página", .send = SendRule::always, .required = true},
};

constexpr LeafRow kGet{
    .name = "get",
    .recipe = Recipe::paginatedGet,
    .path = "/v2/agent/{id}/list-behavior-history",
    .shortText = "Este endpoint retorna a lista de registros do histórico de comportamentos do agente",
    .exampleFlags = "--page 0 --page-size 10",
    .flags = kGetFlags,
};

constexpr const LeafRow* kLeaves[] = {&kGet};

}  // namespace

constexpr GroupRow agentListBehaviorHistoryRow{
    .name = "list-behavior-history", .shortText = "Manage list behavior history", .leaves = kLeaves};

}  // namespace vl::cli
