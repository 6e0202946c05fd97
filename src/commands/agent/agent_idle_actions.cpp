#include "commands/agent/agent_rows.h"

namespace vl::cli {

namespace {

// create and update share keys and kinds; only the usage texts differ.
constexpr FlagRow kCreateFlags[] = {
    {.kind = FlagKind::json, .target = FlagTarget::body, .key = "actions",
     .usage = "Actions"},
    {.kind = FlagKind::integer, .target = FlagTarget::body,
     .key = "finishOn.seconds", .usage = "Tempo total (em segundos) para finalizar a interação"},
};

constexpr FlagRow kUpdateFlags[] = {
    {.kind = FlagKind::json, .target = FlagTarget::body, .key = "actions",
     .usage = "Lista de ações configuradas"},
    {.kind = FlagKind::integer, .target = FlagTarget::body,
     .key = "finishOn.seconds", .usage = "Tempo total em segundos"},
};

constexpr LeafRow kCreate{
    .name = "create",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/idle-actions",
    .shortText = "Cria uma nova ação de inatividade",
    .flags = kCreateFlags,
    .responsePath = "actions",
};

constexpr LeafRow kDelete{
    .name = "delete",
    .recipe = Recipe::remove,
    .path = "/v2/agent/{agentId}/idle-actions",
    .shortText = "Deleta uma ação existente",
};

constexpr LeafRow kGet{
    .name = "get",
    .recipe = Recipe::singleGet,
    .path = "/v2/agent/{agentId}/idle-actions",
    .shortText = "Listar as ações de inatividade",
};

constexpr LeafRow kUpdate{
    .name = "update",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/idle-actions",
    .shortText = "Atualizar uma nova ação de inatividade",
    .flags = kUpdateFlags,
    .responsePath = "actions",
};

constexpr const LeafRow* kLeaves[] = {&kCreate, &kDelete, &kGet, &kUpdate};

}  // namespace

constexpr GroupRow agentIdleActionsRow{.name = "idle-actions", .leaves = kLeaves};

}  // namespace vl::cli
