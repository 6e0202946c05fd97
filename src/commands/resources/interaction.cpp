// The group that `interaction <id>` mounts, so it is listed in its help.
#include "commands/resources/resource_rows.h"

namespace vl::commands::resources {

namespace {

// Reads and writes through under "messages", as `chat messages get` does; its own
// local lookup asks for the id "messages", the last segment of its path.
constexpr cli::LeafRow kMessagesGet{
    .name = "get",
    .recipe = cli::Recipe::singleGet,
    .path = "/v2/interaction/{interactionId}/messages",
    .shortText = "Lista as mensagens de um atendimento especifico",
};

constexpr const cli::LeafRow* kMessagesLeaves[] = {&kMessagesGet};
constexpr cli::GroupRow kMessages{.name = "messages", .leaves = kMessagesLeaves};

constexpr const cli::GroupRow* kInteractionGroups[] = {&kMessages};

}  // namespace

std::span<const cli::GroupRow* const> interactionGroupRows() { return kInteractionGroups; }

}  // namespace vl::commands::resources
