/*
 * Turns each of the eight top-level resource rows into its hidden group command. Each goes through
 * the endpoint builder with the resource-tree rules. The rows are also exposed, in registration
 * order, through resourceGroupRows.
 */
#include "commands/resources/resources.h"

#include "cli/endpoint.h"

namespace vl::commands::resources {

namespace {

// The order of this array is the order resourceGroupRows reports. A new top-level row needs an
// entry here, an extern in resource_rows.h and a builder below.
constexpr const cli::GroupRow* kTopLevelRows[] = {&assistantRow, &channelRow, &contactRow,  &customFieldRow,
                                                  &intentionRow, &mcpRow,     &trainingRow, &workspaceRow};

// Unlike the groups mounted under a promoted command, no parent name is passed, so each group
// stands at the top level.
std::unique_ptr<cmdline::Command> groupCmd(const cli::GroupRow& row, cli::rootFlags& flags) {
  return cli::newEndpointGroupCmd(row, flags, cli::kResourceTreeRules);
}

}  // namespace

std::span<const cli::GroupRow* const> resourceGroupRows() { return kTopLevelRows; }

std::unique_ptr<cmdline::Command> newAssistantCmd(cli::rootFlags& flags) { return groupCmd(assistantRow, flags); }
std::unique_ptr<cmdline::Command> newChannelCmd(cli::rootFlags& flags) { return groupCmd(channelRow, flags); }
std::unique_ptr<cmdline::Command> newContactCmd(cli::rootFlags& flags) { return groupCmd(contactRow, flags); }
std::unique_ptr<cmdline::Command> newCustomFieldCmd(cli::rootFlags& flags) { return groupCmd(customFieldRow, flags); }
std::unique_ptr<cmdline::Command> newIntentionCmd(cli::rootFlags& flags) { return groupCmd(intentionRow, flags); }
std::unique_ptr<cmdline::Command> newMcpCmd(cli::rootFlags& flags) { return groupCmd(mcpRow, flags); }
std::unique_ptr<cmdline::Command> newTrainingCmd(cli::rootFlags& flags) { return groupCmd(trainingRow, flags); }
std::unique_ptr<cmdline::Command> newWorkspaceCmd(cli::rootFlags& flags) { return groupCmd(workspaceRow, flags); }

}  // namespace vl::commands::resources
