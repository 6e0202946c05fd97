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
      {.name = "page", .kind = FlagKind::string, .target = FlagTarget::query, .key = "page",
       .usage = "Número da página", .send = SendRule::always},
      {.name = "page-size", .kind = FlagKind::integer, .target = FlagTarget::query, .key = "pageSize",
       .usage = "Tamanho da página", .send = SendRule::always},
      {.name = "query", .kind = FlagKind::string, .target = FlagTarget::query, .key = "query",
       .usage = queryUsage, .send = SendRule::always},
  }};
}

using CommandCtor = std::unique_ptr<cmdline::Command> (*)(rootFlags&);

// The group with its generated sub-groups, then the commands of `extras` in their
// order (the insight commands, which another family builds).
std::unique_ptr<cmdline::Command> newAgentCmd(rootFlags& flags, std::span<const CommandCtor> extras = {});

// The sub-groups in their registration order, each built from its row.
std::unique_ptr<cmdline::Command> newAgentActiveCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newAgentAddMessageCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newAgentConversationCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newAgentCreateChannelCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newAgentCreditsSpentCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newAgentIdleActionsCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newAgentInactiveCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newAgentIntentionsCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newAgentListBehaviorHistoryCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newAgentMcpCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newAgentSearchCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newAgentSettingsCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newAgentTrainingsCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newAgentTransferRulesCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newAgentWebhooksCmd(rootFlags& flags);

// The rows of each group, defined beside its constructor.
extern const GroupRow agentGroupRow;  // the leaves on the agent itself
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

// agentGroupRow, then the sub-groups in registration order.
std::span<const GroupRow* const> agentGroupRows();

}  // namespace vl::cli
