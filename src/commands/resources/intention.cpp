#include "commands/resources/resource_rows.h"

namespace vl::commands::resources {

namespace {

constexpr cli::LeafRow kDelete{
    .name = "delete",
    .recipe = cli::Recipe::remove,
    .path = "/v2/intention/{intentionId}",
    .shortText = "Deleta uma intenção existente",
};

constexpr cli::LeafRow kUpdate{
    .name = "update",
    .recipe = cli::Recipe::bodyJSON,
    .path = "/v2/intention/{intentionId}",
    .shortText = "Atualiza os dados de uma intenção",
};

constexpr const cli::LeafRow* kLeaves[] = {&kDelete, &kUpdate};

}  // namespace

constexpr cli::GroupRow intentionRow{.name = "intention", .leaves = kLeaves};

}  // namespace vl::commands::resources
