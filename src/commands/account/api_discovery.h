// `api`: the hidden command groups that mirror the service's API resources, which
// the help listing leaves out, and the operations inside one of them.
#pragma once

#include <memory>

#include "cmdline/command.h"

namespace vl::cli {

struct rootFlags;

std::unique_ptr<cmdline::Command> newAPICmd(rootFlags& flags);

}  // namespace vl::cli
