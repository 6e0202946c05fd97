// handoff: the chats the service handed over to a human, from the local mirror.
#pragma once

#include <memory>

#include "cli/root.h"
#include "cmdline/command.h"

namespace vl::commands::insights {

std::unique_ptr<cmdline::Command> newNovelHandoffCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelHandoffQueueCmd(cli::rootFlags& flags);

}  // namespace vl::commands::insights
