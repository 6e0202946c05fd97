#include "commands/resources/resources.h"

namespace vl::cli {

namespace {

constexpr const GroupRow* kTopLevelRows[] = {&assistantRow, &channelRow, &contactRow, &customFieldRow,
                                             &intentionRow, &mcpRow,     &trainingRow, &workspaceRow};

}  // namespace

std::span<const GroupRow* const> resourceGroupRows() { return kTopLevelRows; }

}  // namespace vl::cli
