// The process's standard streams as the run uses them.
//
// Standard output is one buffered stream shared by command output and the few
// writes that bypass a command's writer, so their order is kept; it is flushed
// before the process exits. Standard error is unbuffered and flushes standard
// output before each write, so a terminal shows both in the order they were written.
//
// A write to a closed pipe ends the process by SIGPIPE, as the default action of
// that signal would, also when the signal was ignored by whoever started us: the
// reader has gone and nothing is left to say.
#pragma once

#include <iosfwd>
#include <string>

#include "base/error.h"

namespace vl::cli {

std::ostream& processStdout();
std::ostream& processStderr();

// Keeps the descriptors of the standard streams from being reused when the
// process started with one of them closed: such a stream is put on a read-only
// /dev/null, so opening a file cannot make it a target of output and every write
// to it fails.
void guardStandardDescriptors();

// Flushes `out`; a stream that failed gives "writing output: <reason>".
Error outputError(std::ostream& out);
// The whole of the process's standard input; a failed read (a directory, a closed
// descriptor) is "reading stdin: <reason>", never taken for the end of the input.
Result<std::string> readAllStdin();

}  // namespace vl::cli
