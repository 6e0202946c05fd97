// The hidden `agent` group: every operation of the service on one agent, as rows
// of data that the endpoint builder turns into commands.
#pragma once

#include <memory>

#include "cmdline/command.h"

namespace vl::cli {
struct rootFlags;
}

namespace vl::commands::agent {

// The group with its generated sub-groups (the insight commands that hang under it
// come from the program's rows).
std::unique_ptr<cmdline::Command> newAgentCmd(cli::rootFlags& flags);

}  // namespace vl::commands::agent
