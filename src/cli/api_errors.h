// Turning a failed API call into an exit code with a hint, the no-op answers of
// --idempotent and --ignore-missing, and the JSON error line of a conflict.
#pragma once

#include <iosfwd>
#include <string_view>

#include "base/error.h"
#include "cli/root.h"

namespace vl::cli {

// Where the no-op answers and the conflict line go: the process's own streams,
// never a command's (possibly delivered) writer.
struct noopStreams {
  std::ostream& out;
  std::ostream& err;
};
noopStreams processNoopStreams();

// The exit code of a failed API call, with a hint where one helps; an empty
// error when --idempotent turns a conflict into a successful no-op. `flags` may
// be absent.
Error classifyAPIError(const Error& err, const rootFlags* flags);
Error classifyAPIError(const Error& err, const rootFlags* flags, noopStreams streams);

// As classifyAPIError, but a target that is already gone is a no-op under
// --ignore-missing.
Error classifyDeleteError(const Error& err, const rootFlags* flags);
Error classifyDeleteError(const Error& err, const rootFlags* flags, noopStreams streams);

// Under --json the line {"status":"noop","reason":...} on standard output,
// otherwise `text` on standard error. Fails only when standard output does.
Error writeNoop(const rootFlags* flags, std::string_view reason, std::string_view text, noopStreams streams);

// Under --json the line {"code":...,"error":...} on standard output; nothing otherwise.
void writeAPIErrorEnvelope(const rootFlags* flags, const Error& err, int code, noopStreams streams);

}  // namespace vl::cli
