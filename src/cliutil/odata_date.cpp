/*
 * Tries the "/Date(ms)/" form first and falls back to RFC 3339.
 */
#include "cliutil/odata_date.h"

#include <re2/re2.h>

#include <cstdint>
#include <string>

#include "cliutil/text.h"
#include "text/timestamp.h"

namespace vl::cliutil {

std::optional<text::TimePoint> ParseODataDate(std::string_view value) {
  static const RE2 dotNetDate(R"(^/Date\((-?\d+)(?:[+-]\d{4})?\)/$)");
  std::string millisText;
  if (RE2::FullMatch(value, dotNetDate, &millisText)) {
    std::optional<std::int64_t> millis = parseInt64(millisText);
    std::int64_t nanos = 0;
    // Milliseconds become nanoseconds, e.g. 1700000000000 ms gives 1.7e18 ns; a number that fails
    // to parse or whose product overflows int64 falls through to the RFC 3339 parser.
    if (millis && !__builtin_mul_overflow(*millis, 1'000'000, &nanos))
      return text::TimePoint(std::chrono::nanoseconds(nanos));
  }
  return text::parseRFC3339(value);
}

}  // namespace vl::cliutil
