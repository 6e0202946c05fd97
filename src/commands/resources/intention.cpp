#include "commands/resources/resources.h"

namespace vl::cli {

namespace {

constexpr ArgRow kIntentionIdArg[] = {{"intentionId"}};

constexpr LeafRow kDelete{
    .name = "delete",
    .recipe = Recipe::remove,
    .path = "/v2/intention/{intentionId}",
    .args = kIntentionIdArg,
    .shortText = "Deleta uma intenção existente",
};

constexpr LeafRow kUpdate{
    .name = "update",
    .recipe = Recipe::bodyJSON,
    .path = "/v2/intention/{intentionId}",
    .args = kIntentionIdArg,
    .shortText = "Atualiza os dados de uma intenção",
};

constexpr const LeafRow* kLeaves[] = {&kDelete, &kUpdate};

}  // namespace

constexpr GroupRow intentionRow{.name = "intention", .leaves = kLeaves, .hidden = true};

std::unique_ptr<cmdline::Command> newIntentionCmd(rootFlags& flags) {
  return newEndpointGroupCmd(intentionRow, flags, kResourceTreeRules);
}

}  // namespace vl::cli
