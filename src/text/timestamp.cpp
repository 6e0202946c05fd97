/*
 * Parses and formats RFC 3339 timestamps. Scanner takes fixed-width digit fields and single
 * characters off the front of a string_view, and parseRFC3339Zoned drives it field by field, then
 * reads the zone and requires that nothing is left over. Only after that does it check the
 * calendar date through std::chrono and subtract the offset to get UTC seconds. parseRFC3339
 * narrows that result to the range of TimePoint. formatRFC3339Zoned shifts back into the stored
 * offset and takes the date from civilFromDays, while the UTC formatters use chrono's
 * year_month_day.
 */
#include "text/timestamp.h"

#include <cstdint>
#include <cstdlib>

#include <fmt/core.h>

namespace vl::text {
namespace {

// Reads fixed-width digit fields and literals from the front of a text.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  // Needs exactly `width` digits; on a short text or a non-digit it returns nullopt and consumes
  // nothing, so "2024-" with width 4 gives 2024 and leaves "-".
  std::optional<int> digits(std::size_t width) {
    if (s_.size() < width) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      if (s_[i] < '0' || s_[i] > '9') return std::nullopt;
      value = value * 10 + (s_[i] - '0');
    }
    s_.remove_prefix(width);
    return value;
  }

  // Consumes the character only when it matches, so a failed test leaves the text as it was.
  bool literal(char c) {
    if (s_.empty() || s_.front() != c) return false;
    s_.remove_prefix(1);
    return true;
  }

  bool peek(char c) const { return !s_.empty() && s_.front() == c; }

  // One or more digits as nanoseconds; digits past the ninth are dropped.
  std::optional<std::int64_t> fraction() {
    std::int64_t nanos = 0;
    std::size_t n = 0;
    // Every digit is consumed, but only the first nine are kept: "1234567891" gives 123456789 and
    // removes all ten digits.
    while (n < s_.size() && s_[n] >= '0' && s_[n] <= '9') {
      if (n < 9) nanos = nanos * 10 + (s_[n] - '0');
      ++n;
    }
    if (n == 0) return std::nullopt;
    // Scales a short fraction up to nanoseconds: ".5" has n = 1 and nanos = 5, which is multiplied
    // by 10 eight times to give 500000000.
    for (std::size_t k = n; k < 9; ++k) nanos *= 10;
    s_.remove_prefix(n);
    return nanos;
  }

  bool done() const { return s_.empty(); }

 private:
  std::string_view s_;
};

// Seconds east of UTC: "Z" is 0, else "+hh:mm" or "-hh:mm".
std::optional<int> zoneOffset(Scanner& scan) {
  // "Z" is tested first; without it the sign is required, then "hh:mm" with hours up to 23 and
  // minutes up to 59, so "-03:30" gives -(3*3600 + 30*60) = -12600.
  if (scan.literal('Z')) return 0;
  int sign = 0;
  if (scan.literal('+'))
    sign = 1;
  else if (scan.literal('-'))
    sign = -1;
  else
    return std::nullopt;
  auto h = scan.digits(2);
  if (!h || !scan.literal(':')) return std::nullopt;
  auto m = scan.digits(2);
  if (!m || *h > 23 || *m > 59) return std::nullopt;
  return sign * (*h * 3600 + *m * 60);
}

struct CivilDate {
  std::int64_t year;
  unsigned month, day;
};

// The proleptic Gregorian date of a day counted from 1970-01-01, for any year a
// 64-bit count of seconds reaches (std::chrono's years end at 32767).
CivilDate civilFromDays(std::int64_t z) {
  // Moves day 0 from 1970-01-01 to 0000-03-01 (719468 days earlier), so each year starts in March
  // and the leap day falls at its end.
  z += 719468;
  // Eras are 400-year cycles of 146097 days; subtracting 146096 first makes the division floor for
  // negative day counts.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // doe is 0 to 146096 and yoe comes out 0 to 399; for 1970-01-01, z = 719468 gives era 4, doe
  // 135080 and yoe 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // doy is the day since March 1 (306 in that example) and mp the month counted from March (10),
  // giving day 1.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next civil year: 369 + 4*400 + 1 = 1970, month 1.
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

}  // namespace

// Each field has a fixed width, so the year is exactly four digits. A "." must be followed by at
// least one digit, and the zone is mandatory.
std::optional<ZonedTime> parseRFC3339Zoned(std::string_view text) {
  using namespace std::chrono;
  Scanner scan(text);
  auto y = scan.digits(4);
  if (!y || !scan.literal('-')) return std::nullopt;
  auto mo = scan.digits(2);
  if (!mo || !scan.literal('-')) return std::nullopt;
  auto d = scan.digits(2);
  if (!d || !scan.literal('T')) return std::nullopt;
  auto h = scan.digits(2);
  if (!h || !scan.literal(':')) return std::nullopt;
  auto mi = scan.digits(2);
  if (!mi || !scan.literal(':')) return std::nullopt;
  auto s = scan.digits(2);
  if (!s) return std::nullopt;
  std::int64_t nanos = 0;
  if (scan.peek('.')) {
    scan.literal('.');
    auto f = scan.fraction();
    if (!f) return std::nullopt;
    nanos = *f;
  }
  auto offset = zoneOffset(scan);
  // Any text after the zone rejects the whole string.
  if (!offset || !scan.done()) return std::nullopt;
  const year_month_day ymd{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
  // The date is checked only after the whole text is read, so "2023-02-29" fails here; a seconds
  // field of 60 is rejected.
  if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  // Subtracting the offset gives UTC: "10:00:00+02:00" becomes 08:00:00 on the same day.
  const sys_seconds at = sys_days(ymd) + hours(*h) + minutes(*mi) + seconds(*s) - seconds(*offset);
  return ZonedTime{.utcSeconds = at, .nanos = static_cast<std::int32_t>(nanos), .offset = *offset};
}

std::optional<TimePoint> parseRFC3339(std::string_view text) {
  using namespace std::chrono;
  std::optional<ZonedTime> t = parseRFC3339Zoned(text);
  if (!t) return std::nullopt;
  // Both bounds sit one second inside TimePoint's range, so the conversion of utcSeconds and the
  // addition of under one second of nanos stay representable.
  constexpr sys_seconds kFirst = floor<seconds>(TimePoint::min()) + seconds(1);
  constexpr sys_seconds kLast = floor<seconds>(TimePoint::max()) - seconds(1);
  if (t->utcSeconds < kFirst || t->utcSeconds > kLast) return std::nullopt;
  return TimePoint(t->utcSeconds) + nanoseconds(t->nanos);
}

ZonedTime ZonedTime::utc(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  // Flooring keeps nanos between 0 and 999999999 before the epoch too: 1.5 s before it gives
  // second -2 and nanos 500000000.
  const auto secs = floor<seconds>(t);
  return ZonedTime{.utcSeconds = sys_seconds(secs.time_since_epoch()),
                   .nanos = static_cast<std::int32_t>(duration_cast<nanoseconds>(t - secs).count())};
}

std::string formatRFC3339Zoned(const ZonedTime& t) {
  using namespace std::chrono;
  const std::int64_t local = (t.utcSeconds + seconds(t.offset)).time_since_epoch().count();
  // Floor division: local = -1 gives days -1 and secondOfDay 86399, that is 1969-12-31T23:59:59.
  std::int64_t days = local / 86400;
  std::int64_t secondOfDay = local % 86400;
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --days;
  }
  // civilFromDays handles years beyond std::chrono's range, which ZonedTime's seconds can reach.
  const CivilDate date = civilFromDays(days);
  std::string zone = "Z";
  if (t.offset != 0) {
    const int magnitude = std::abs(t.offset);
    // The sign comes from the offset and the magnitude is printed as hours and minutes; -12600
    // prints "-03:30", and leftover seconds of an offset are not printed.
    zone = fmt::format("{}{:02}:{:02}", t.offset < 0 ? '-' : '+', magnitude / 3600, magnitude % 3600 / 60);
  }
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}", date.year, date.month, date.day, secondOfDay / 3600,
                     secondOfDay % 3600 / 60, secondOfDay % 60, zone);
}

std::string formatRFC3339(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto secs = floor<seconds>(t);
  // Flooring to days keeps the time of day non-negative for moments before 1970.
  auto day = floor<days>(secs);
  year_month_day ymd{day};
  hh_mm_ss<seconds> hms{secs - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count());
}

std::string formatRFC3339Nano(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto secs = floor<seconds>(t);
  std::string text = formatRFC3339(t);
  // Measured from the floored second, so the fraction is never negative.
  const auto fraction = duration_cast<nanoseconds>(t - secs).count();
  if (fraction == 0) return text;
  std::string digits = fmt::format(".{:09}", fraction);
  // ".500000000" is cut to ".5"; the zero case has already returned without a fraction.
  digits.erase(digits.find_last_not_of('0') + 1);
  // The fraction goes before the trailing "Z" that formatRFC3339 always writes.
  text.insert(text.size() - 1, digits);
  return text;
}

}  // namespace vl::text
