// `workflow`: `archive` syncs the top-level workspaces into the local mirror with
// sync's own routine and reports what it stored; `status` counts the mirror's
// rows per resource type.
#pragma once

#include <memory>

#include "cmdline/command.h"

namespace vl::cli {
struct rootFlags;
}

namespace vl::commands::sync {

std::unique_ptr<cmdline::Command> newWorkflowCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newWorkflowArchiveCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newWorkflowStatusCmd(cli::rootFlags& flags);

}  // namespace vl::commands::sync
