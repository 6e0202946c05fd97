// `api`: the hidden command groups that mirror the service's API resources, which
// the help listing leaves out, and the operations inside one of them.
#pragma once

#include <memory>

#include "cmdline/command.h"

namespace vl::cli {
struct rootFlags;
}

namespace vl::commands::account {

std::unique_ptr<cmdline::Command> newAPICmd(cli::rootFlags& flags);

}  // namespace vl::commands::account
