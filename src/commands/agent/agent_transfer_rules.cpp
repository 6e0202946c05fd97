#include "commands/agent/agent_rows.h"

namespace vl::cli {

namespace {

constexpr FlagRow kCreateFlags[] = {
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "agentId",
     .usage = "Id do agente de destino (caso o tipo seja AGENT)"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "instructions",
     .usage = "Instruções visíveis na transferência"},
    {.kind = FlagKind::boolean, .target = FlagTarget::body, .key = "returnOnFinish",
     .usage = "Define se deve retornar ao assistente após o atendimento"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "type", .usage = "Type"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "userId",
     .usage = "Id do usuário de destino (caso o tipo seja HUMAN)"},
};

constexpr LeafRow kCreate{
    .name = "create",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/transfer-rules",
    .shortText = "Cria uma nova regra de transferência para o agente especificado",
    .flags = kCreateFlags,
};

constexpr LeafRow kDelete{
    .name = "delete",
    .recipe = Recipe::remove,
    .path = "/v2/agent/{agentId}/transfer-rules/{transfer-rule-id}",
    .shortText = "Deleta uma regra de transferência existente",
};

// The first argument is the query key agentId, the second fills {id}.
constexpr LeafRow kGet{
    .name = "get",
    .recipe = Recipe::singleGet,
    .path = "/v2/agent/{id}/transfer-rules",
    .queryArg = "agentId",
    .shortText = "Lista as regras de transferência",
};

constexpr LeafRow kUpdate{
    .name = "update",
    .recipe = Recipe::bodyJSON,
    .path = "/v2/agent/{agentId}/transfer-rules/{transfer-rule-id}",
    .shortText = "Atualiza uma regra de transferência existente",
};

constexpr const LeafRow* kLeaves[] = {&kCreate, &kDelete, &kGet, &kUpdate};

}  // namespace

constexpr GroupRow agentTransferRulesRow{.name = "transfer-rules", .leaves = kLeaves};

}  // namespace vl::cli
