// The rows of the resource commands, which the endpoint builder turns into the
// hidden top-level groups and the groups that the promoted commands mount.
#pragma once

#include <span>

#include "cli/endpoint_rows.h"

namespace vl::commands::resources {

// The rows of each top-level group, each defined in a file of its own.
extern const cli::GroupRow assistantRow;
extern const cli::GroupRow channelRow;
extern const cli::GroupRow contactRow;
extern const cli::GroupRow customFieldRow;
extern const cli::GroupRow intentionRow;
extern const cli::GroupRow mcpRow;
extern const cli::GroupRow trainingRow;
extern const cli::GroupRow workspaceRow;

// The eight top-level rows in registration order; the groups `chat <chatId>` mounts,
// in order; the one `interaction <id>` mounts.
std::span<const cli::GroupRow* const> resourceGroupRows();
std::span<const cli::GroupRow* const> chatGroupRows();
std::span<const cli::GroupRow* const> interactionGroupRows();

}  // namespace vl::commands::resources
