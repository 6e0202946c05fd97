// The hidden `agent` group: every operation of the service on one agent, as rows
// of data that the endpoint builder turns into commands.
#pragma once

#include <memory>
#include <span>

#include "cmdline/command.h"

namespace vl::cli {

struct rootFlags;

using CommandCtor = std::unique_ptr<cmdline::Command> (*)(rootFlags&);

// The group with its generated sub-groups, then the commands of `extras` in their
// order (the insight commands, which another family builds).
std::unique_ptr<cmdline::Command> newAgentCmd(rootFlags& flags, std::span<const CommandCtor> extras = {});

}  // namespace vl::cli
