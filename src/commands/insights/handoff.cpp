#include "commands/insights/handoff.h"

#include "commands/insights/insight_helpers.h"

namespace vl::cli {

std::unique_ptr<cmdline::Command> newNovelHandoffCmd(rootFlags& flags) {
  std::unique_ptr<cmdline::Command> group = newInsightGroupCmd("handoff", "handoff subcommands: queue", flags);
  group->addCommand(newNovelHandoffQueueCmd(flags));
  return group;
}

}  // namespace vl::cli
