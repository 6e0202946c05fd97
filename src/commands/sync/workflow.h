// `workflow`: `archive` syncs the top-level workspaces into the local mirror with
// sync's own routine and reports what it stored; `status` counts the mirror's
// rows per resource type.
#pragma once

#include <memory>

#include "cmdline/command.h"

namespace vl::cli {

struct rootFlags;

std::unique_ptr<cmdline::Command> newWorkflowCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newWorkflowArchiveCmd(rootFlags& flags);
std::unique_ptr<cmdline::Command> newWorkflowStatusCmd(rootFlags& flags);

}  // namespace vl::cli
