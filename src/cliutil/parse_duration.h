// Time windows such as --since: whole days and weeks besides the usual durations.
#pragma once

#include <string_view>

#include "base/error.h"
#include "text/duration.h"

namespace vl::cliutil {

// "7d" and "2w" (a signed whole number before the letter) are days of 24 hours
// and weeks of 168 hours; anything else, "1.5d" included, is read by the
// standard duration syntax (90m, 1h30m, 0), whose error is returned.
Result<text::Duration> ParseDurationLoose(std::string_view text);

}  // namespace vl::cliutil
