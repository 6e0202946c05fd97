// The two date forms of the service's API: "/Date(1700000000000)/" and RFC 3339.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "text/timestamp.h"

namespace vl::cliutil {

// "/Date(<ms since the epoch>[+-hhmm])/" (the offset is ignored) or an RFC 3339
// date-time, as a moment (UTC); nullopt for anything else. A moment outside the
// range of TimePoint (years 1678 to 2262) is not a date either.
std::optional<text::TimePoint> ParseODataDate(std::string_view text);

}  // namespace vl::cliutil
