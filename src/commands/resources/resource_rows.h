// The rows of the resource commands, which the endpoint builder turns into the
// hidden top-level groups and the groups that the promoted commands mount.
#pragma once

#include <span>

#include "cli/endpoint_rows.h"

namespace vl::cli {

// The rows of each top-level group, each defined in a file of its own.
extern const GroupRow assistantRow;
extern const GroupRow channelRow;
extern const GroupRow contactRow;
extern const GroupRow customFieldRow;
extern const GroupRow intentionRow;
extern const GroupRow mcpRow;
extern const GroupRow trainingRow;
extern const GroupRow workspaceRow;

// The eight top-level rows in registration order; the groups `chat <chatId>` mounts,
// in order; the one `interaction <id>` mounts.
std::span<const GroupRow* const> resourceGroupRows();
std::span<const GroupRow* const> chatGroupRows();
std::span<const GroupRow* const> interactionGroupRows();

}  // namespace vl::cli
