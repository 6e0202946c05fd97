// `agent-context`: one JSON document that tells an AI agent how to drive the program:
// its identity, how it authenticates, where its files are, every command of the tree
// (hidden ones included) with flags and annotations, the saved profiles and whether
// a feedback endpoint is configured.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "cliutil/env.h"
#include "cmdline/command.h"
#include "json/json.h"

namespace vl::cli {
struct rootFlags;
}

namespace vl::commands::account {

// Describes the tree below its root; writes to the process's standard output, never
// through the command's output writer.
std::unique_ptr<cmdline::Command> newAgentContextCmd(cli::rootFlags& flags);

// The document, written in one pass while the tree is walked: its members in their
// published order, indented by two blanks per level when `pretty`.
std::string buildAgentContext(const cmdline::Command& root, const cliutil::Env& env, bool pretty);
// The children of `cmd` in name order as an array, agent-context itself left out at
// every level.
void collectAgentCommands(const cmdline::Command& cmd, json::StreamWriter& out);
void buildAgentContextPaths(json::StreamWriter& out, const cliutil::Env& env);

}  // namespace vl::commands::account
