// The run function of every command group, and the mark that groups and the
// commands that only read carry.
#pragma once

#include "cmdline/command.h"

namespace vl::cli {

struct rootFlags;

cmdline::RunFunc parentNoSubcommandRunE(const rootFlags* flags);

// Marks `cmd` as one that agent tools may run freely: it changes nothing on the service.
void markReadOnly(cmdline::Command& cmd);

}  // namespace vl::cli
