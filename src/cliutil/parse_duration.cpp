/*
 * Converts a whole number followed by d or w to nanoseconds itself and leaves every other form to
 * the standard duration parser.
 */
#include "cliutil/parse_duration.h"

#include <cstdint>
#include <optional>

#include "cliutil/text.h"
#include "text/quote.h"
#include "text/trim.h"

namespace vl::cliutil {

Result<text::Duration> ParseDurationLoose(std::string_view input) {
  const std::string_view s = text::trimSpace(input);
  // The size check needs at least one character before the unit letter, so a bare "d" goes to the
  // standard parser.
  if (s.size() > 1 && (s.back() == 'd' || s.back() == 'w')) {
    if (std::optional<std::int64_t> count = parseInt64(s.substr(0, s.size() - 1))) {
      const std::int64_t unitHours = s.back() == 'd' ? 24 : 168;
      // E.g. "2w" gives 2 × 168 × 3600 × 10^9 = 1,209,600,000,000,000 nanoseconds.
      const std::int64_t unitNanos = unitHours * 3600 * 1'000'000'000LL;
      std::int64_t nanos = 0;
      // Past about 292 years a duration cannot hold the value.
      if (__builtin_mul_overflow(*count, unitNanos, &nanos)) {
        return Error::make("time: invalid duration " + text::quote(s));
      }
      return text::Duration(nanos);
    }
  }
  return text::parseDuration(s);
}

}  // namespace vl::cliutil
