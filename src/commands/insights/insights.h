// The hand-written insight commands: they combine several API calls and the
// local mirror into reports, checks and bulk changes. Their groups (`chats`,
// `credits`, ...) and their place under `agent` come from the program's rows.
#pragma once

#include <memory>

#include "cmdline/command.h"

namespace vl::cli {
struct rootFlags;
}

namespace vl::commands::insights {

std::unique_ptr<cmdline::Command> newNovelAgentAuditCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelAgentBulkSetModelCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelAgentDiffCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelAgentHealthCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelAgentSetAlertsCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelChatsBroadcastCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelChatsFindCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelConversationsSearchCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelCreditsAlertCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelCreditsTrendCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelHandoffQueueCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelInteractionsDigestCmd(cli::rootFlags& flags);

}  // namespace vl::commands::insights
