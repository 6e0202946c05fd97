// Runs one command line of the real tree in-process, its output kept in memory.
#pragma once

#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "cli/root.h"
#include "cliutil/env.h"
#include "commands/commands.h"

namespace vl::bench {

// An environment holding only `vars`, so that a run reads none of the user's files.
inline cliutil::Env onlyVars(std::map<std::string, std::string> vars) {
  return cliutil::Env([vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  });
}

// The error of the run in `env`; the output's size goes to `outBytes` when given.
inline Error runCommandLine(const cliutil::Env& env, const cmdline::Args& args, size_t* outBytes = nullptr) {
  cli::rootFlags flags;
  flags.env = env;
  auto root = cli::newRootCmd(flags, commands::commandRows());
  std::ostringstream out, err;
  root->setOut(&out);
  root->setErr(&err);
  Error result = cli::executeCommandLine(*root, args);
  if (outBytes) *outBytes = out.str().size();
  return result;
}

}  // namespace vl::bench
