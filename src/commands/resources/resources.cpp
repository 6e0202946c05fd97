#include "commands/resources/resources.h"

#include "cli/endpoint.h"

namespace vl::cli {

namespace {

constexpr const GroupRow* kTopLevelRows[] = {&assistantRow, &channelRow, &contactRow, &customFieldRow,
                                             &intentionRow, &mcpRow,     &trainingRow, &workspaceRow};

std::unique_ptr<cmdline::Command> groupCmd(const GroupRow& row, rootFlags& flags) {
  return newEndpointGroupCmd(row, flags, kResourceTreeRules);
}

}  // namespace

std::span<const GroupRow* const> resourceGroupRows() { return kTopLevelRows; }

std::unique_ptr<cmdline::Command> newAssistantCmd(rootFlags& flags) { return groupCmd(assistantRow, flags); }
std::unique_ptr<cmdline::Command> newChannelCmd(rootFlags& flags) { return groupCmd(channelRow, flags); }
std::unique_ptr<cmdline::Command> newContactCmd(rootFlags& flags) { return groupCmd(contactRow, flags); }
std::unique_ptr<cmdline::Command> newCustomFieldCmd(rootFlags& flags) { return groupCmd(customFieldRow, flags); }
std::unique_ptr<cmdline::Command> newIntentionCmd(rootFlags& flags) { return groupCmd(intentionRow, flags); }
std::unique_ptr<cmdline::Command> newMcpCmd(rootFlags& flags) { return groupCmd(mcpRow, flags); }
std::unique_ptr<cmdline::Command> newTrainingCmd(rootFlags& flags) { return groupCmd(trainingRow, flags); }
std::unique_ptr<cmdline::Command> newWorkspaceCmd(rootFlags& flags) { return groupCmd(workspaceRow, flags); }

}  // namespace vl::cli
