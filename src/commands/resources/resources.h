// The resource commands: every operation of the service outside the agent tree,
// as rows of data that the endpoint builder turns into commands, and the
// promoted top-level commands `chat`, `interaction` and `workspaces`.
#pragma once

#include <memory>
#include <span>

#include "cli/endpoint.h"
#include "cmdline/command.h"

namespace vl::cli {

struct rootFlags;

// The paging flags that most lists share.
inline constexpr FlagRow kPageFlag{.kind = FlagKind::string, .target = FlagTarget::query,
                                   .key = "page", .usage = "Número da página", .send = SendRule::always};
inline constexpr FlagRow kPageSizeFlag{.kind = FlagKind::integer, .target = FlagTarget::query,
                                       .key = "pageSize", .usage = "Tamanho da página", .send = SendRule::always};

// A text filter of a list, sent under `key` whatever its value.
constexpr FlagRow listQueryFlag(std::string_view key, std::string_view usage) {
  return {.kind = FlagKind::string, .target = FlagTarget::query, .key = key, .usage = usage,
          .send = SendRule::always};
}

// The hidden top-level groups, registered right after `agent` in this order.
std::unique_ptr<cmdline::Command> newAssistantCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newChannelCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newContactCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newCustomFieldCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newIntentionCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newMcpCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newTrainingCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newWorkspaceCmd(rootFlags& flags);

// The promoted top-level commands.
std::unique_ptr<cmdline::Command> newChatPromotedCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newInteractionPromotedCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newWorkspacesPromotedCmd(rootFlags& flags);

// The rows of each top-level group, defined beside its constructor.
extern const GroupRow assistantRow;
extern const GroupRow channelRow;
extern const GroupRow contactRow;
extern const GroupRow customFieldRow;
extern const GroupRow intentionRow;
extern const GroupRow mcpRow;
extern const GroupRow trainingRow;
extern const GroupRow workspaceRow;

// The eight top-level rows in registration order; the groups `chat <chatId>` mounts,
// in order; the one `interaction <id>` mounts.
std::span<const GroupRow* const> resourceGroupRows();
std::span<const GroupRow* const> chatGroupRows();
std::span<const GroupRow* const> interactionGroupRows();

}  // namespace vl::cli
