// interactions: statistics over the synced interactions, in total and per agent.
#pragma once

#include <memory>

#include "cli/root.h"
#include "cmdline/command.h"

namespace vl::cli {

std::unique_ptr<cmdline::Command> newNovelInteractionsCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelInteractionsDigestCmd(rootFlags& flags);

}  // namespace vl::cli
