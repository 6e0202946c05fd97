// The errors of a command line that cannot run as typed: an unknown flag or
// command, a flag without its value or with one its type cannot hold, a required
// flag left out. Callers tell them from a command's own failures by this type,
// never by their wording.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "base/error.h"

namespace vl::cmdline {

struct UsageError : ErrorDetail {
  std::string unknownFlag;  // an unknown long flag as typed ("--jsn"); empty for other usage errors
};

inline Error usageError(std::string message, Error inner = Error()) {
  return Error::withDetail(std::move(message), std::make_shared<UsageError>(), std::move(inner));
}

// "unknown flag: <typed>"
inline Error unknownFlagError(std::string typed) {
  auto detail = std::make_shared<UsageError>();
  detail->unknownFlag = typed;
  return Error::withDetail("unknown flag: " + typed, std::move(detail));
}

}  // namespace vl::cmdline
