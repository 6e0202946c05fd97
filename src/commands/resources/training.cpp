/*
 * Declares the `training` group as constant rows. These are a delete and a JSON-body update on the
 * one path keyed by {trainingId}, which the endpoint builder turns into the group's subcommands.
 */
#include "commands/resources/resource_rows.h"

namespace vl::commands::resources {

namespace {

constexpr cli::LeafRow kTrainingDelete{
    .name = "delete",
    .recipe = cli::Recipe::remove,
    .path = "/v2/training/{trainingId}",
    .shortText = "Deleta um treinamento existente",
};

constexpr cli::LeafRow kTrainingUpdate{
    .name = "update",
    .recipe = cli::Recipe::bodyJSON,
    .path = "/v2/training/{trainingId}",
    .shortText = "Atualiza um treinamento ao agente.",
};

constexpr const cli::LeafRow* kTrainingLeaves[] = {&kTrainingDelete, &kTrainingUpdate};

}  // namespace

constexpr cli::GroupRow trainingRow{.name = "training", .leaves = kTrainingLeaves};

}  // namespace vl::commands::resources
