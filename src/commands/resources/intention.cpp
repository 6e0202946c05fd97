#include "commands/resources/resource_rows.h"

namespace vl::cli {

namespace {

constexpr LeafRow kDelete{
    .name = "delete",
    .recipe = Recipe::remove,
    .path = "/v2/intention/{intentionId}",
    .shortText = "Deleta uma intenção existente",
};

constexpr LeafRow kUpdate{
    .name = "update",
    .recipe = Recipe::bodyJSON,
    .path = "/v2/intention/{intentionId}",
    .shortText = "Atualiza os dados de uma intenção",
};

constexpr const LeafRow* kLeaves[] = {&kDelete, &kUpdate};

}  // namespace

constexpr GroupRow intentionRow{.name = "intention", .leaves = kLeaves};

}  // namespace vl::cli
