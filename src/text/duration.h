// Durations as the program prints and reads them: 1h5m0s, 45s, 1.5s, 300ms, 0s.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vl::text {

using Duration = std::chrono::nanoseconds;

// Hours, minutes and seconds with leading zero units left out (2h13m0s, 45s,
// 1.5s); under a second in ms, µs or ns; zero is "0s".
std::string formatDuration(Duration d);

// Decimal numbers each followed by a unit (ns, us, µs, ms, s, m, h), optionally
// signed, as in 90s, 1h30m or 1.5s; a bare "0" is accepted.
// Error message: "time: invalid duration \"<text>\"" (and the unit forms of it).
Result<Duration> parseDuration(std::string_view s);

}  // namespace vl::text
