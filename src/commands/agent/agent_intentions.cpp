#include "commands/agent/agent_rows.h"

namespace vl::cli {

namespace {

constexpr FlagRow kCreateFlags[] = {
    {.kind = FlagKind::boolText, .target = FlagTarget::body,
     .key = "autoGenerateBody", .usage = "Geração automática do corpo da requisição", .required = true},
    {.kind = FlagKind::boolText, .target = FlagTarget::body,
     .key = "autoGenerateParams", .usage = "Geração automática de parâmetros", .required = true},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "description",
     .usage = "Descrição da intenção", .required = true},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "details",
     .usage = "Detalhamento e instruções de quando o agente deve usar essa intenção."},
    {.kind = FlagKind::json, .target = FlagTarget::body, .key = "fields",
     .usage = "Fields"},
    {.kind = FlagKind::json, .target = FlagTarget::body, .key = "headers",
     .usage = "Headers"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "httpMethod",
     .usage = "Método HTTP", .required = true},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "instructions",
     .usage = "Instruções para o agente caso o atributo type seja INSTRUCTIONS."},
    {.kind = FlagKind::json, .target = FlagTarget::body, .key = "params",
     .usage = "Params"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "requestBody",
     .usage = "String contendo um JSON que será enviado no corpo da requisição"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "type",
     .usage = "Tipo de intenção", .required = true},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "url",
     .usage = "URL do webhook", .required = true},
    {.kind = FlagKind::json, .target = FlagTarget::body, .key = "variables",
     .usage = "Variables"},
};

constexpr FlagRow kGetFlags[] = {kPageFlag, kPageSizeFlag,
                                 listQueryFlag("query", "Filtro pela descrição da intenção")};

constexpr LeafRow kCreate{
    .name = "create",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/intentions",
    .shortText = "Adiciona uma nova intenção ao agente",
    .exampleFlags = "--description example-value",
    .flags = kCreateFlags,
};

constexpr LeafRow kGet{
    .name = "get",
    .recipe = Recipe::paginatedGet,
    .path = "/v2/agent/{agentId}/intentions",
    .shortText = "Lista as intenções do agente",
    .flags = kGetFlags,
    .noErrorPathProbe = true,
};

constexpr const LeafRow* kLeaves[] = {&kCreate, &kGet};

}  // namespace

constexpr GroupRow agentIntentionsRow{.name = "intentions", .leaves = kLeaves};

}  // namespace vl::cli
