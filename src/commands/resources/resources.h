// The resource commands: every operation of the service outside the agent tree,
// as rows of data that the endpoint builder turns into commands, and the
// promoted top-level commands `chat`, `interaction` and `workspaces`.
#pragma once

#include <memory>
#include <span>

#include "cmdline/command.h"
#include "commands/resources/resource_rows.h"

namespace vl::cli {
struct rootFlags;
}

namespace vl::commands::resources {

// The hidden top-level groups, registered right after `agent` in this order.
std::unique_ptr<cmdline::Command> newAssistantCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newChannelCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newContactCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newCustomFieldCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newIntentionCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newMcpCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newTrainingCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newWorkspaceCmd(cli::rootFlags& flags);

// The promoted top-level commands.
std::unique_ptr<cmdline::Command> newChatPromotedCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newInteractionPromotedCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newWorkspacesPromotedCmd(cli::rootFlags& flags);

}  // namespace vl::commands::resources
