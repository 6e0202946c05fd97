// The refusals that sync reports as warnings rather than failures: a resource the
// credentials may not read, or one the service will not list without an argument,
// is skipped and the run goes on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vl::commands::sync {

// A 400 or 403 answer that sync reports as a warning instead of a failure.
struct accessWarning {
  int Status = 0;
  std::string Reason;   // "forbidden", "insufficient_access" or "argument_missing"
  std::string Message;  // the answer body as the API error carries it
};

bool looksLikeAccessDenial(std::string_view text);
bool looksLikeArgumentMissing(std::string_view text);

// The warning for an error whose chain holds a 403, or a 400 whose body speaks of
// access or of a missing argument; nullopt for every other error.
std::optional<accessWarning> isSyncAccessWarning(const Error& err);

}  // namespace vl::commands::sync
