// The group that `interaction <id>` mounts, so it is listed in its help.
#include "commands/resources/resource_rows.h"

namespace vl::commands::resources {

namespace {

// Reads and writes through under "messages", as `chat messages get` does; its own
// local lookup asks for the id "messages", the last segment of its path.
constexpr cli::LeafRow kInteractionMessagesGet{
    .name = "get",
    .recipe = cli::Recipe::singleGet,
    .path = "/v2/interaction/{interactionId}/messages",
    .shortText = "Lista as mensagens de um atendimento especifico",
};

constexpr const cli::LeafRow* kInteractionMessagesLeaves[] = {&kInteractionMessagesGet};
constexpr cli::GroupRow kInteractionMessages{.name = "messages", .leaves = kInteractionMessagesLeaves};

constexpr const cli::GroupRow* kInteractionGroups[] = {&kInteractionMessages};

}  // namespace

std::span<const cli::GroupRow* const> interactionGroupRows() { return kInteractionGroups; }

}  // namespace vl::commands::resources
