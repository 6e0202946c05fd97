/*
 * Declares the `intention` group as constant rows: a delete and a JSON-body update, both on the
 * path keyed by {intentionId}. The endpoint builder turns them into the group's two subcommands.
 */
#include "commands/resources/resource_rows.h"

namespace vl::commands::resources {

namespace {

constexpr cli::LeafRow kIntentionDelete{
    .name = "delete",
    .recipe = cli::Recipe::remove,
    .path = "/v2/intention/{intentionId}",
    .shortText = "Deleta uma intenção existente",
};

constexpr cli::LeafRow kIntentionUpdate{
    .name = "update",
    .recipe = cli::Recipe::bodyJSON,
    .path = "/v2/intention/{intentionId}",
    .shortText = "Atualiza os dados de uma intenção",
};

constexpr const cli::LeafRow* kIntentionLeaves[] = {&kIntentionDelete, &kIntentionUpdate};

}  // namespace

constexpr cli::GroupRow intentionRow{.name = "intention", .leaves = kIntentionLeaves};

}  // namespace vl::commands::resources
