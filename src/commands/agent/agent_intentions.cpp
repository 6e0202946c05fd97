/*
 * Declares the intentions sub-group of the agent rows as constant data: a create leaf whose flags
 * fill request-body keys, and a paginated get leaf with page, page-size and a query filter. Both
 * leaves use the same agent-scoped collection path and differ only by recipe. Each leaf points at
 * its flag table and the group points at the leaf list, so a new command needs a leaf row, its
 * flags and an entry in kIntentionsLeaves.
 */
#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

// Six rows are marked required: autoGenerateBody, autoGenerateParams, description, httpMethod,
// type and url. The json-kind rows (fields, headers, params, variables) take structured values,
// while requestBody is a string-kind row whose help text says it holds JSON text.
constexpr cli::FlagRow kIntentionsCreateFlags[] = {
    {.kind = cli::FlagKind::boolText,
     .target = cli::FlagTarget::body,
     .key = "autoGenerateBody",
     .usage = "Geração automática do corpo da requisição",
     .required = true},
    {.kind = cli::FlagKind::boolText,
     .target = cli::FlagTarget::body,
     .key = "autoGenerateParams",
     .usage = "Geração automática de parâmetros",
     .required = true},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "description",
     .usage = "Descrição da intenção",
     .required = true},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "details",
     .usage = "Detalhamento e instruções de quando o agente deve usar essa intenção."},
    {.kind = cli::FlagKind::json, .target = cli::FlagTarget::body, .key = "fields", .usage = "Fields"},
    {.kind = cli::FlagKind::json, .target = cli::FlagTarget::body, .key = "headers", .usage = "Headers"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "httpMethod",
     .usage = "Método HTTP",
     .required = true},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "instructions",
     .usage = "Instruções para o agente caso o atributo type seja INSTRUCTIONS."},
    {.kind = cli::FlagKind::json, .target = cli::FlagTarget::body, .key = "params", .usage = "Params"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "requestBody",
     .usage = "String contendo um JSON que será enviado no corpo da requisição"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "type",
     .usage = "Tipo de intenção",
     .required = true},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "url",
     .usage = "URL do webhook",
     .required = true},
    {.kind = cli::FlagKind::json, .target = cli::FlagTarget::body, .key = "variables", .usage = "Variables"},
};

// Reuses the shared page and page-size rows and adds a query filter built by listQueryFlag; by its
// help text it filters on the intention description.
constexpr cli::FlagRow kIntentionsGetFlags[] = {cli::kPageFlag, cli::kPageSizeFlag,
                                                cli::listQueryFlag("query", "Filtro pela descrição da intenção")};

// The example shows only one of the six required flags, so it is not a complete invocation on its
// own.
constexpr cli::LeafRow kIntentionsCreate{
    .name = "create",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/intentions",
    .shortText = "Adiciona uma nova intenção ao agente",
    .exampleFlags = "--description example-value",
    .flags = kIntentionsCreateFlags,
};

constexpr cli::LeafRow kIntentionsGet{
    .name = "get",
    .recipe = cli::Recipe::paginatedGet,
    .path = "/v2/agent/{agentId}/intentions",
    .shortText = "Lista as intenções do agente",
    .flags = kIntentionsGetFlags,
    .noErrorPathProbe = true,
};

// The group holds addresses of the leaves defined above, so a leaf left out of this array is not
// reachable through agentIntentionsRow.
constexpr const cli::LeafRow* kIntentionsLeaves[] = {&kIntentionsCreate, &kIntentionsGet};

}  // namespace

// The extern declaration in agent_rows.h gives this constexpr object external linkage; unlike
// agentListBehaviorHistoryRow it sets no shortText.
constexpr cli::GroupRow agentIntentionsRow{.name = "intentions", .leaves = kIntentionsLeaves};

}  // namespace vl::commands::agent
