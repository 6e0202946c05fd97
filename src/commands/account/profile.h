// The `profile` group: named sets of flag values saved for reuse, which the root's
// pre-run applies to a run named by --profile.
#pragma once

#include <memory>

#include "cmdline/command.h"

namespace vl::cli {

struct rootFlags;

std::unique_ptr<cmdline::Command> newProfileCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newProfileSaveCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newProfileUseCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newProfileListCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newProfileShowCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newProfileDeleteCmd(rootFlags& flags);

}  // namespace vl::cli
