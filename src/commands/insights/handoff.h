// handoff: the chats the service handed over to a human, from the local mirror.
#pragma once

#include <memory>

#include "cli/root.h"
#include "cmdline/command.h"

namespace vl::cli {

std::unique_ptr<cmdline::Command> newNovelHandoffCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelHandoffQueueCmd(rootFlags& flags);

}  // namespace vl::cli
