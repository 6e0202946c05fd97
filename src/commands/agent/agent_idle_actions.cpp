/*
 * Defines the `idle-actions` sub-group: create, delete, get and update leaves, all on
 * /v2/agent/{agentId}/idle-actions and told apart by recipe. Create and update use fieldFlags with
 * a JSON `actions` body flag and an integer `finishOn.seconds` body flag. Delete and get declare
 * no flags.
 */
#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

// create and update share keys and kinds; only the usage texts differ.
constexpr cli::FlagRow kIdleActionsCreateFlags[] = {
    {.kind = cli::FlagKind::json, .target = cli::FlagTarget::body, .key = "actions", .usage = "Actions"},
    {.kind = cli::FlagKind::integer,
     .target = cli::FlagTarget::body,
     .key = "finishOn.seconds",
     .usage = "Tempo total (em segundos) para finalizar a interação"},
};

constexpr cli::FlagRow kIdleActionsUpdateFlags[] = {
    {.kind = cli::FlagKind::json,
     .target = cli::FlagTarget::body,
     .key = "actions",
     .usage = "Lista de ações configuradas"},
    {.kind = cli::FlagKind::integer,
     .target = cli::FlagTarget::body,
     .key = "finishOn.seconds",
     .usage = "Tempo total em segundos"},
};

// Create and update both set responsePath to "actions". Get and delete leave it unset.
constexpr cli::LeafRow kIdleActionsCreate{
    .name = "create",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/idle-actions",
    .shortText = "Cria uma nova ação de inatividade",
    .flags = kIdleActionsCreateFlags,
    .responsePath = "actions",
};

constexpr cli::LeafRow kIdleActionsDelete{
    .name = "delete",
    .recipe = cli::Recipe::remove,
    .path = "/v2/agent/{agentId}/idle-actions",
    .shortText = "Deleta uma ação existente",
};

constexpr cli::LeafRow kIdleActionsGet{
    .name = "get",
    .recipe = cli::Recipe::singleGet,
    .path = "/v2/agent/{agentId}/idle-actions",
    .shortText = "Listar as ações de inatividade",
};

constexpr cli::LeafRow kIdleActionsUpdate{
    .name = "update",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/idle-actions",
    .shortText = "Atualizar uma nova ação de inatividade",
    .flags = kIdleActionsUpdateFlags,
    .responsePath = "actions",
};

// The leaves in alphabetical order: create, delete, get, update.
constexpr const cli::LeafRow* kIdleActionsLeaves[] = {&kIdleActionsCreate, &kIdleActionsDelete, &kIdleActionsGet,
                                                      &kIdleActionsUpdate};

}  // namespace

constexpr cli::GroupRow agentIdleActionsRow{.name = "idle-actions", .leaves = kIdleActionsLeaves};

}  // namespace vl::commands::agent
