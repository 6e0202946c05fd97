// RFC 3339 timestamps: the form the mirror stores and the service sends.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vl::text {

using TimePoint = std::chrono::sys_time<std::chrono::nanoseconds>;

// An RFC 3339 date-time: date, "T", time with an optional fraction, then "Z" or
// a numeric offset; nullopt for anything else, and for a moment outside the
// range of TimePoint (years 1678 to 2262).
std::optional<TimePoint> parseRFC3339(std::string_view text);

// The moment in UTC with whole seconds: "2024-02-29T10:20:30Z".
std::string formatRFC3339(std::chrono::system_clock::time_point t);

}  // namespace vl::text
