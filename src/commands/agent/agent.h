// The hidden `agent` group: every operation of the service on one agent, as rows
// of data that the endpoint builder turns into commands.
#pragma once

#include <memory>
#include <span>

#include "cmdline/command.h"

namespace vl::cli {
struct rootFlags;
}

namespace vl::commands::agent {

using CommandCtor = std::unique_ptr<cmdline::Command> (*)(cli::rootFlags&);

// The group with its generated sub-groups, then the commands of `extras` in their
// order (the insight commands, which another family builds).
std::unique_ptr<cmdline::Command> newAgentCmd(cli::rootFlags& flags, std::span<const CommandCtor> extras = {});

}  // namespace vl::commands::agent
