// The hand-written insight commands: they combine several API calls and the
// local mirror into reports, checks and bulk changes.
#pragma once

#include <memory>
#include <span>

#include "cmdline/command.h"

namespace vl::cli {

struct rootFlags;

// The insight commands of the `agent` group.
std::unique_ptr<cmdline::Command> newNovelAgentAuditCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelAgentBulkSetModelCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelAgentDiffCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelAgentHealthCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newNovelAgentSetAlertsCmd(rootFlags& flags);

using InsightCmdCtor = std::unique_ptr<cmdline::Command> (*)(rootFlags&);

// The agent group's insight commands in their registration order: audit,
// bulk-set-model, diff, health, set-alerts.
std::span<const InsightCmdCtor> agentInsightCmds();

}  // namespace vl::cli
