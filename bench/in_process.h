// Runs one command line of the real tree in-process, its output kept in memory.
#pragma once

#include <sstream>
#include <string>

#include "cli/root.h"
#include "commands/commands.h"

namespace vl::bench {

// The error of the run; the output's size goes to `outBytes` when given.
inline Error runCommandLine(const cmdline::Args& args, size_t* outBytes = nullptr) {
  cli::rootFlags flags;
  auto root = cli::newRootCmd(flags, commands::registerCommands);
  std::ostringstream out, err;
  root->setOut(&out);
  root->setErr(&err);
  Error result = cli::executeCommandLine(*root, args);
  if (outBytes) *outBytes = out.str().size();
  return result;
}

}  // namespace vl::bench
