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

// The hidden top-level groups, registered right after `agent` in this order.
std::unique_ptr<cmdline::Command> newAssistantCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newChannelCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newContactCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newCustomFieldCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newIntentionCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newMcpCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newTrainingCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newWorkspaceCmd(rootFlags& flags);

// The promoted top-level commands.
std::unique_ptr<cmdline::Command> newChatPromotedCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newInteractionPromotedCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newWorkspacesPromotedCmd(rootFlags& flags);

}  // namespace vl::cli
