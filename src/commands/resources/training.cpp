#include "commands/resources/resources.h"

namespace vl::cli {

namespace {

constexpr ArgRow kTrainingIdArg[] = {{"trainingId"}};

constexpr LeafRow kDelete{
    .group = "training",
    .name = "delete",
    .recipe = Recipe::remove,
    .method = "DELETE",
    .path = "/v2/training/{trainingId}",
    .args = kTrainingIdArg,
    .shortText = "Deleta um treinamento existente",
    .example = "  velmora-il-cli training delete 550e8400-e29b-41d4-a716-446655440000",
};

constexpr LeafRow kUpdate{
    .group = "training",
    .name = "update",
    .recipe = Recipe::bodyJSON,
    .method = "PUT",
    .path = "/v2/training/{trainingId}",
    .args = kTrainingIdArg,
    .shortText = "Atualiza um treinamento ao agente.",
    .example = "  velmora-il-cli training update 550e8400-e29b-41d4-a716-446655440000",
};

constexpr const LeafRow* kLeaves[] = {&kDelete, &kUpdate};

}  // namespace

constexpr GroupRow trainingRow{
    .name = "training", .shortText = "Update and delete training", .leaves = kLeaves, .hidden = true};

std::unique_ptr<cmdline::Command> newTrainingCmd(rootFlags& flags) {
  return newEndpointGroupCmd(packedRows<trainingRow>, flags, kResourceTreeRules);
}

}  // namespace vl::cli
