#include "commands/agent/agent.h"

namespace vl::cli {

namespace {

constexpr ArgRow kRuleArgs[] = {{"agentId"}, {"transfer-rule-id"}};
// The first argument is the query key agentId, the second fills {id}.
constexpr ArgRow kGetArgs[] = {{.name = "agentId", .fillsQuery = true}, {"id"}};

constexpr FlagRow kCreateFlags[] = {
    {.name = "agent-id-2", .kind = FlagKind::string, .target = FlagTarget::body, .key = "agentId",
     .usage = "Id do agente de destino (caso o tipo seja AGENT)"},
    {.name = "instructions", .kind = FlagKind::string, .target = FlagTarget::body, .key = "instructions",
     .usage = "Instruções visíveis na transferência"},
    {.name = "return-on-finish", .kind = FlagKind::boolean, .target = FlagTarget::body, .key = "returnOnFinish",
     .usage = "Define se deve retornar ao assistente após o atendimento"},
    {.name = "type", .kind = FlagKind::string, .target = FlagTarget::body, .key = "type", .usage = "Type"},
    {.name = "user-id", .kind = FlagKind::string, .target = FlagTarget::body, .key = "userId",
     .usage = "Id do usuário de destino (caso o tipo seja HUMAN)"},
};

constexpr LeafRow kCreate{
    .group = "transfer-rules",
    .name = "create",
    .recipe = Recipe::fieldFlags,
    .method = "POST",
    .path = "/v2/agent/{agentId}/transfer-rules",
    .args = agentIdArg,
    .shortText = "Cria uma nova regra de transferência para o agente especificado",
    .example = "  velmora-il-cli agent transfer-rules create 550e8400-e29b-41d4-a716-446655440000",
    .flags = kCreateFlags,
};

constexpr LeafRow kDelete{
    .group = "transfer-rules",
    .name = "delete",
    .recipe = Recipe::remove,
    .method = "DELETE",
    .path = "/v2/agent/{agentId}/transfer-rules/{transfer-rule-id}",
    .args = kRuleArgs,
    .shortText = "Deleta uma regra de transferência existente",
    .example = "  velmora-il-cli agent transfer-rules delete 550e8400-e29b-41d4-a716-446655440000 550e8400-e29b-41d4-a716-446655440000",
};

constexpr LeafRow kGet{
    .group = "transfer-rules",
    .name = "get",
    .recipe = Recipe::singleGet,
    .method = "GET",
    .path = "/v2/agent/{id}/transfer-rules",
    .args = kGetArgs,
    .shortText = "Lista as regras de transferência",
    .example = "  velmora-il-cli agent transfer-rules get 550e8400-e29b-41d4-a716-446655440000 550e8400-e29b-41d4-a716-446655440000",
};

constexpr LeafRow kUpdate{
    .group = "transfer-rules",
    .name = "update",
    .recipe = Recipe::bodyJSON,
    .method = "PUT",
    .path = "/v2/agent/{agentId}/transfer-rules/{transfer-rule-id}",
    .args = kRuleArgs,
    .shortText = "Atualiza uma regra de transferência existente",
    .example = "  velmora-il-cli agent transfer-rules update 550e8400-e29b-41d4-a716-446655440000 550e8400-e29b-41d4-a716-446655440000",
};

constexpr const LeafRow* kLeaves[] = {&kCreate, &kDelete, &kGet, &kUpdate};

}  // namespace

constexpr GroupRow agentTransferRulesRow{.name = "transfer-rules",
                                     .shortText = "Get, create, update, and delete transfer rules for agent",
                                     .leaves = kLeaves};

std::unique_ptr<cmdline::Command> newAgentTransferRulesCmd(rootFlags& flags) {
  return newEndpointGroupCmd(packedRows<agentTransferRulesRow>, flags);
}

}  // namespace vl::cli
