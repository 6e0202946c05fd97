// conversations: offline search of the synced chat messages.
#pragma once

#include <memory>

#include "cli/root.h"
#include "cmdline/command.h"

namespace vl::cli {

std::unique_ptr<cmdline::Command> newNovelConversationsCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelConversationsSearchCmd(rootFlags& flags);

}  // namespace vl::cli
