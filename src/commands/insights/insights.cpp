/*
 * Lists the five constructors for the agent insight commands in a static constexpr table, so the
 * returned span stays valid for the program's lifetime.
 */
#include "commands/insights/insights.h"

namespace vl::commands::insights {

std::span<const InsightCmdCtor> agentInsightCmds() {
  static constexpr InsightCmdCtor kAgentInsights[] = {
      newNovelAgentAuditCmd,  newNovelAgentBulkSetModelCmd, newNovelAgentDiffCmd,
      newNovelAgentHealthCmd, newNovelAgentSetAlertsCmd,
  };
  return kAgentInsights;
}

}  // namespace vl::commands::insights
