#include "commands/resources/resource_rows.h"

namespace vl::cli {

namespace {

constexpr LeafRow kDelete{
    .name = "delete",
    .recipe = Recipe::remove,
    .path = "/v2/training/{trainingId}",
    .shortText = "Deleta um treinamento existente",
};

constexpr LeafRow kUpdate{
    .name = "update",
    .recipe = Recipe::bodyJSON,
    .path = "/v2/training/{trainingId}",
    .shortText = "Atualiza um treinamento ao agente.",
};

constexpr const LeafRow* kLeaves[] = {&kDelete, &kUpdate};

}  // namespace

constexpr GroupRow trainingRow{.name = "training", .leaves = kLeaves};

}  // namespace vl::cli
