// interactions: statistics over the synced interactions, in total and per agent.
#pragma once

#include <memory>

#include "cli/root.h"
#include "cmdline/command.h"

namespace vl::commands::insights {

std::unique_ptr<cmdline::Command> newNovelInteractionsCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelInteractionsDigestCmd(cli::rootFlags& flags);

}  // namespace vl::commands::insights
