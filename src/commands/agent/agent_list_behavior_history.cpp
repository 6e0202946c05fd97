/*
 * Declares the list-behavior-history sub-group of the agent rows: a single paginated get on the
 * agent's behavior-history path. Its page and page-size rows are written out here instead of taken
 * from the shared page rows, and both are marked required and always sent.
 */
#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

constexpr cli::FlagRow kListBehaviorHistoryGetFlags[] = {
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::query,
     .key = "page",
     .usage = "Número da página (iniciando em 0)",
     .send = cli::SendRule::always,
     .required = true},
    {.kind = cli::FlagKind::integer,
     .target = cli::FlagTarget::query,
     .key = "pageSize",
     .usage = "Quantidade de registros por página",
     .send = cli::SendRule::always,
     .required = true},
};

// The path placeholder is {id}, not the {agentId} used by the sibling groups; the example passes
// page 0, matching the zero-based numbering in the page help text.
constexpr cli::LeafRow kListBehaviorHistoryGet{
    .name = "get",
    .recipe = cli::Recipe::paginatedGet,
    .path = "/v2/agent/{id}/list-behavior-history",
    .shortText = "Este endpoint retorna a lista de registros do histórico de comportamentos do agente",
    .exampleFlags = "--page 0 --page-size 10",
    .flags = kListBehaviorHistoryGetFlags,
};

constexpr const cli::LeafRow* kListBehaviorHistoryLeaves[] = {&kListBehaviorHistoryGet};

}  // namespace

constexpr cli::GroupRow agentListBehaviorHistoryRow{
    .name = "list-behavior-history", .shortText = "Manage list behavior history", .leaves = kListBehaviorHistoryLeaves};

}  // namespace vl::commands::agent
