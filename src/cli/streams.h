// The process's standard streams as the run uses them.
//
// Standard output is one buffered stream shared by command output and the few
// writes that bypass a command's writer, so their order is kept; it is flushed
// before the process exits. Standard error is unbuffered and flushes standard
// output before each write, so a terminal shows both in the order they were written.
#pragma once

#include <iosfwd>

namespace vl::cli {

std::ostream& processStdout();
std::ostream& processStderr();

}  // namespace vl::cli
