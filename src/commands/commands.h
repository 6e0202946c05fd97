// Every command of the program, one row each, in one place.
#pragma once

#include <span>

#include "cli/command_rows.h"

namespace vl::commands {

// The top-level commands in their registration order (help lists them sorted), then
// the insight commands in the order of the root help's highlights, each group made
// of its rows.
std::span<const cli::CommandRow> commandRows();

}  // namespace vl::commands
