// The `profile` group: named sets of flag values saved for reuse, which the root's
// pre-run applies to a run named by --profile.
#pragma once

#include <memory>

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

}  // namespace vl::commands::account
