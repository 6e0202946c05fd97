// The run function of every command group: help, or under --json the list of
// sub-commands and a usage error.
#pragma once

#include "cmdline/command.h"

namespace vl::cli {

struct rootFlags;

cmdline::RunFunc parentNoSubcommandRunE(const rootFlags* flags);

}  // namespace vl::cli
