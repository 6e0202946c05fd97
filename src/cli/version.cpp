#include <ostream>

#include "cli/root.h"
#include "cli/streams.h"

namespace vl::cli {

std::unique_ptr<cmdline::Command> newVersionCmd() {
  auto cmd = std::make_unique<cmdline::Command>("version", "Print version");
  // Straight to standard output, so the line is never part of a delivered copy.
  cmd->run = [](cmdline::Command& self, const cmdline::Args&) {
    processStdout() << self.root().name() << ' ' << kVersion << '\n';
    return Error();
  };
  return cmd;
}

}  // namespace vl::cli
