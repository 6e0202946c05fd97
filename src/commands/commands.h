// Every command family of the program, registered on the root in one place.
#pragma once

#include "cli/root.h"
#include "cmdline/command.h"

namespace vl::commands {

// The top-level commands in their registration order (help lists them sorted).
void registerCommands(cmdline::Command& root, cli::rootFlags& flags);

}  // namespace vl::commands
