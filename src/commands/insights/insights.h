// The hand-written insight commands: they combine several API calls and the
// local mirror into reports, checks and bulk changes.
#pragma once

#include <memory>
#include <span>

#include "cmdline/command.h"

namespace vl::cli {
struct rootFlags;
}

namespace vl::commands::insights {

// The insight commands of the `agent` group.
std::unique_ptr<cmdline::Command> newNovelAgentAuditCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelAgentBulkSetModelCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelAgentDiffCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelAgentHealthCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelAgentSetAlertsCmd(cli::rootFlags& flags);

using InsightCmdCtor = std::unique_ptr<cmdline::Command> (*)(cli::rootFlags&);

// The agent group's insight commands in their registration order: audit,
// bulk-set-model, diff, health, set-alerts.
std::span<const InsightCmdCtor> agentInsightCmds();

}  // namespace vl::commands::insights
