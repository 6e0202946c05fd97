// conversations: offline search of the synced chat messages.
#pragma once

#include <memory>

#include "cli/root.h"
#include "cmdline/command.h"

namespace vl::commands::insights {

std::unique_ptr<cmdline::Command> newNovelConversationsCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelConversationsSearchCmd(cli::rootFlags& flags);

}  // namespace vl::commands::insights
