// Errors that carry the process exit code, the partial failure a successful
// response may hide, and the text cut used in messages and cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/json.h"

namespace vl::cli {

// Exit codes of the process; 1 stands for any error without a code.
inline constexpr int exitUsage = 2;
inline constexpr int exitNotFound = 3;
inline constexpr int exitAuth = 4;
inline constexpr int exitAPI = 5;
inline constexpr int exitPartialFailure = 6;
inline constexpr int exitRateLimited = 7;
inline constexpr int exitConfig = 10;

// The detail of an error that asks for an exit code. The error's message is the
// wrapped error's message, unchanged, and the wrapped error stays in the chain.
struct cliError : ErrorDetail {
  int code;
  explicit cliError(int c) : code(c) {}
};

Error newCliError(int code, Error err);
Error usageErr(Error err);
Error authErr(Error err);
Error configErr(Error err);
Error partialFailureErr(Error err);

// A command's own required flag left out: "required flag \"<name>\" not set", a
// usage error (exit code 2 once the run ends).
Error requiredFlagErr(std::string_view name);

// The process exit code for the outcome of a run: 0 for no error, the code of the
// outermost cliError in the chain, else 1.
int exitCodeOf(const Error& err);

// A partial failure found in a successful response.
struct partialFailureReport {
  std::string message;
  int64_t code = 0;
  std::optional<json::Value> details;
  std::vector<std::string> resourceNames;

  // Members in the order field, message, code, details, resource_names, the empty
  // ones left out; write it with sortKeys off to keep that order (details are
  // sorted already).
  json::Value toJSON() const;
};

// The report of a body whose "partialFailureError" object has a code or a message.
std::optional<partialFailureReport> detectPartialFailure(std::string_view body);

// `s` cut to at most n bytes, the cut marked by "..." when n leaves room for it.
// The cut ends where a character ends, so a text never ends in half a character
// or a letter without its accent; the bytes budget keeps a cut within n columns.
std::string truncate(std::string_view s, size_t n);

}  // namespace vl::cli
