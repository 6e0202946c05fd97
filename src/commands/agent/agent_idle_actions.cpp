#include "commands/agent/agent.h"

namespace vl::cli {

namespace {

// create and update share keys and kinds; only the usage texts differ.
constexpr FlagRow kCreateFlags[] = {
    {.name = "actions", .kind = FlagKind::json, .target = FlagTarget::body, .key = "actions",
     .usage = "Actions"},
    {.name = "finish-on-seconds", .kind = FlagKind::integer, .target = FlagTarget::body,
     .key = "finishOn.seconds", .usage = "Tempo total (em segundos) para finalizar a interação"},
};

constexpr FlagRow kUpdateFlags[] = {
    {.name = "actions", .kind = FlagKind::json, .target = FlagTarget::body, .key = "actions",
     .usage = "Lista de ações configuradas"},
    {.name = "finish-on-seconds", .kind = FlagKind::integer, .target = FlagTarget::body,
     .key = "finishOn.seconds", .usage = "Tempo total em segundos"},
};

constexpr LeafRow kCreate{
    .group = "idle-actions",
    .name = "create",
    .recipe = Recipe::fieldFlags,
    .method = "POST",
    .path = "/v2/agent/{agentId}/idle-actions",
    .args = agentIdArg,
    .shortText = "Cria uma nova ação de inatividade",
    .example = "  velmora-il-cli agent idle-actions create 550e8400-e29b-41d4-a716-446655440000",
    .flags = kCreateFlags,
    .responsePath = "actions",
};

constexpr LeafRow kDelete{
    .group = "idle-actions",
    .name = "delete",
    .recipe = Recipe::remove,
    .method = "DELETE",
    .path = "/v2/agent/{agentId}/idle-actions",
    .args = agentIdArg,
    .shortText = "Deleta uma ação existente",
    .example = "  velmora-il-cli agent idle-actions delete 550e8400-e29b-41d4-a716-446655440000",
};

constexpr LeafRow kGet{
    .group = "idle-actions",
    .name = "get",
    .recipe = Recipe::singleGet,
    .method = "GET",
    .path = "/v2/agent/{agentId}/idle-actions",
    .args = agentIdArg,
    .shortText = "Listar as ações de inatividade",
    .example = "  velmora-il-cli agent idle-actions get 550e8400-e29b-41d4-a716-446655440000",
};

constexpr LeafRow kUpdate{
    .group = "idle-actions",
    .name = "update",
    .recipe = Recipe::fieldFlags,
    .method = "PUT",
    .path = "/v2/agent/{agentId}/idle-actions",
    .args = agentIdArg,
    .shortText = "Atualizar uma nova ação de inatividade",
    .example = "  velmora-il-cli agent idle-actions update 550e8400-e29b-41d4-a716-446655440000",
    .flags = kUpdateFlags,
    .responsePath = "actions",
};

constexpr const LeafRow* kLeaves[] = {&kCreate, &kDelete, &kGet, &kUpdate};

}  // namespace

constexpr GroupRow agentIdleActionsRow{.name = "idle-actions",
                                   .shortText = "Get, create, update, and delete idle actions for agent",
                                   .leaves = kLeaves};

std::unique_ptr<cmdline::Command> newAgentIdleActionsCmd(rootFlags& flags) {
  return newEndpointGroupCmd(packedRows<agentIdleActionsRow>, flags);
}

}  // namespace vl::cli
