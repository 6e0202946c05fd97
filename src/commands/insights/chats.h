// chats: from phone numbers to chats, one number at a time or many for a broadcast.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cli/root.h"
#include "cmdline/command.h"

namespace vl::commands::insights {

std::unique_ptr<cmdline::Command> newNovelChatsCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelChatsBroadcastCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelChatsFindCmd(cli::rootFlags& flags);

// The phone without surrounding white space, plus signs, blanks, hyphens and round
// brackets; nothing else changes.
std::string normalizePhone(std::string_view phone);

}  // namespace vl::commands::insights
