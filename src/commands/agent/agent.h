// The hidden `agent` group: every operation of the service on one agent, as rows
// of data that the endpoint builder turns into commands.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string_view>

#include "cli/endpoint.h"
#include "cmdline/command.h"

namespace vl::cli {

struct rootFlags;

// The positional argument of nearly every agent leaf.
inline constexpr ArgRow agentIdArg[] = {{"agentId"}};

// The query flags of the agent's plain paged lists, which differ only in what --query filters.
constexpr std::array<FlagRow, 3> agentPagedListFlags(std::string_view queryUsage) {
  return {{
      {.kind = FlagKind::string, .target = FlagTarget::query, .key = "page",
       .usage = "Número da página", .send = SendRule::always},
      {.kind = FlagKind::integer, .target = FlagTarget::query, .key = "pageSize",
       .usage = "Tamanho da página", .send = SendRule::always},
      {.kind = FlagKind::string, .target = FlagTarget::query, .key = "query",
       .usage = queryUsage, .send = SendRule::always},
  }};
}

using CommandCtor = std::unique_ptr<cmdline::Command> (*)(rootFlags&);

// The group with its generated sub-groups, then the commands of `extras` in their
// order (the insight commands, which another family builds).
std::unique_ptr<cmdline::Command> newAgentCmd(rootFlags& flags, std::span<const CommandCtor> extras = {});

// The agent's own row, with its sub-groups in registration order; each sub-group
// row is defined in a file of its own.
extern const GroupRow agentGroupRow;
extern const GroupRow agentActiveRow;
extern const GroupRow agentAddMessageRow;
extern const GroupRow agentConversationRow;
extern const GroupRow agentCreateChannelRow;
extern const GroupRow agentCreditsSpentRow;
extern const GroupRow agentIdleActionsRow;
extern const GroupRow agentInactiveRow;
extern const GroupRow agentIntentionsRow;
extern const GroupRow agentListBehaviorHistoryRow;
extern const GroupRow agentMcpRow;
extern const GroupRow agentSearchRow;
extern const GroupRow agentSettingsRow;
extern const GroupRow agentTrainingsRow;
extern const GroupRow agentTransferRulesRow;
extern const GroupRow agentWebhooksRow;

}  // namespace vl::cli
