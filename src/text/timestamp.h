// RFC 3339 timestamps: the form the mirror stores and the service sends.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl::text {

using TimePoint = std::chrono::sys_time<std::chrono::nanoseconds>;

// A moment together with the offset from UTC it was written in. Whole seconds
// carry the range (every year of RFC 3339 and far beyond), so the zero time,
// January 1 of year 1 in UTC and what a default ZonedTime holds, is a moment
// like any other.
struct ZonedTime {
  std::chrono::sys_seconds utcSeconds = std::chrono::sys_days(std::chrono::year(1) / 1 / 1);
  std::int32_t nanos = 0;   // 0 to 999999999
  std::int32_t offset = 0;  // seconds east of UTC

  // The same moment in UTC.
  static ZonedTime utc(std::chrono::system_clock::time_point t);
  bool isZero() const { return utcSeconds == ZonedTime{}.utcSeconds && nanos == 0; }
  // Moments compare as instants, whatever their offsets.
  bool before(const ZonedTime& other) const {
    return utcSeconds != other.utcSeconds ? utcSeconds < other.utcSeconds : nanos < other.nanos;
  }
};

// An RFC 3339 date-time as parseRFC3339 takes it, any year from 0000 to 9999.
std::optional<ZonedTime> parseRFC3339Zoned(std::string_view text);

// Whole seconds in the time's own offset: "2024-02-29T10:20:30-03:00", "Z" for UTC.
std::string formatRFC3339Zoned(const ZonedTime& t);

// An RFC 3339 date-time: date, "T", time with an optional fraction, then "Z" or
// a numeric offset; nullopt for anything else, and for a moment outside the
// range of TimePoint (years 1678 to 2262).
std::optional<TimePoint> parseRFC3339(std::string_view text);

// The moment in UTC with whole seconds: "2024-02-29T10:20:30Z".
std::string formatRFC3339(std::chrono::system_clock::time_point t);

// The same with the fraction of a second, to nanoseconds, trailing zeros dropped and
// no fraction at all when it is zero: "2024-02-29T10:20:30.5Z".
std::string formatRFC3339Nano(std::chrono::system_clock::time_point t);

}  // namespace vl::text
