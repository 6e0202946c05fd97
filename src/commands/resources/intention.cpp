#include "commands/resources/resources.h"

namespace vl::cli {

namespace {

constexpr ArgRow kIntentionIdArg[] = {{"intentionId"}};

constexpr LeafRow kDelete{
    .group = "intention",
    .name = "delete",
    .recipe = Recipe::remove,
    .method = "DELETE",
    .path = "/v2/intention/{intentionId}",
    .args = kIntentionIdArg,
    .shortText = "Deleta uma intenção existente",
    .example = "  velmora-il-cli intention delete 550e8400-e29b-41d4-a716-446655440000",
};

constexpr LeafRow kUpdate{
    .group = "intention",
    .name = "update",
    .recipe = Recipe::bodyJSON,
    .method = "PUT",
    .path = "/v2/intention/{intentionId}",
    .args = kIntentionIdArg,
    .shortText = "Atualiza os dados de uma intenção",
    .example = "  velmora-il-cli intention update 550e8400-e29b-41d4-a716-446655440000",
};

constexpr const LeafRow* kLeaves[] = {&kDelete, &kUpdate};

}  // namespace

constexpr GroupRow intentionRow{
    .name = "intention", .shortText = "Update and delete intention", .leaves = kLeaves, .hidden = true};

std::unique_ptr<cmdline::Command> newIntentionCmd(rootFlags& flags) {
  return newEndpointGroupCmd(packedRows<intentionRow>, flags, kResourceTreeRules);
}

}  // namespace vl::cli
