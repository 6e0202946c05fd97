#include "commands/insights/chats.h"

#include "commands/insights/insight_helpers.h"
#include "text/trim.h"

namespace vl::commands::insights {

std::unique_ptr<cmdline::Command> newNovelChatsCmd(cli::rootFlags& flags) {
  std::unique_ptr<cmdline::Command> group = newInsightGroupCmd("chats", "chats subcommands: broadcast, find", flags);
  group->addCommand(newNovelChatsBroadcastCmd(flags));
  group->addCommand(newNovelChatsFindCmd(flags));
  return group;
}

std::string normalizePhone(std::string_view phone) {
  std::string out;
  for (char c : text::trimSpace(phone)) {
    if (c != '+' && c != ' ' && c != '-' && c != '(' && c != ')') out += c;
  }
  return out;
}

}  // namespace vl::commands::insights
