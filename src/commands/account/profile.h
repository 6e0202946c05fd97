// The `profile` group: named sets of flag values saved for reuse, which the root's
// pre-run applies to a run named by --profile.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cmdline/command.h"

namespace vl::cli {
struct rootFlags;
}

namespace vl::commands::account {

std::unique_ptr<cmdline::Command> newProfileCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newProfileSaveCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newProfileUseCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newProfileListCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newProfileShowCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newProfileDeleteCmd(cli::rootFlags& flags);

// The tab-aligned table of `profile list` on the command's output writer, headers
// first; refused under --json.
Error printTable(cmdline::Command& cmd, const cli::rootFlags& flags, const std::vector<std::string>& headers,
                 const std::vector<std::vector<std::string>>& rows);

}  // namespace vl::commands::account
