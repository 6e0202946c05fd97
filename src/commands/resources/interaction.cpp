// The group that `interaction <id>` mounts, so it is listed in its help.
#include "commands/resources/resource_rows.h"

namespace vl::cli {

namespace {

// Reads and writes through under "messages", as `chat messages get` does; its own
// local lookup asks for the id "messages", the last segment of its path.
constexpr LeafRow kMessagesGet{
    .name = "get",
    .recipe = Recipe::singleGet,
    .path = "/v2/interaction/{interactionId}/messages",
    .shortText = "Lista as mensagens de um atendimento especifico",
};

constexpr const LeafRow* kMessagesLeaves[] = {&kMessagesGet};
constexpr GroupRow kMessages{.name = "messages", .leaves = kMessagesLeaves};

constexpr const GroupRow* kInteractionGroups[] = {&kMessages};

}  // namespace

std::span<const GroupRow* const> interactionGroupRows() { return kInteractionGroups; }

}  // namespace vl::cli
