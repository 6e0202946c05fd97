#include "text/timestamp.h"

#include <cstdint>

#include <fmt/format.h>

namespace vl::text {
namespace {

// Reads fixed-width digit fields and literals from the front of a text.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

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
    while (n < s_.size() && s_[n] >= '0' && s_[n] <= '9') {
      if (n < 9) nanos = nanos * 10 + (s_[n] - '0');
      ++n;
    }
    if (n == 0) return std::nullopt;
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
  if (scan.literal('Z')) return 0;
  int sign = 0;
  if (scan.literal('+')) sign = 1;
  else if (scan.literal('-')) sign = -1;
  else return std::nullopt;
  auto h = scan.digits(2);
  if (!h || !scan.literal(':')) return std::nullopt;
  auto m = scan.digits(2);
  if (!m || *h > 23 || *m > 59) return std::nullopt;
  return sign * (*h * 3600 + *m * 60);
}

}  // namespace

std::optional<TimePoint> parseRFC3339(std::string_view text) {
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
  if (!offset || !scan.done()) return std::nullopt;
  const year_month_day ymd{year(*y), month(static_cast<unsigned>(*mo)), day(static_cast<unsigned>(*d))};
  if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  // Whole seconds first: a year outside the nanosecond range must not overflow.
  const sys_seconds at = sys_days(ymd) + hours(*h) + minutes(*mi) + seconds(*s) - seconds(*offset);
  constexpr sys_seconds kFirst = floor<seconds>(TimePoint::min()) + seconds(1);
  constexpr sys_seconds kLast = floor<seconds>(TimePoint::max()) - seconds(1);
  if (at < kFirst || at > kLast) return std::nullopt;
  return TimePoint(at) + nanoseconds(nanos);
}

std::string formatRFC3339(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto secs = floor<seconds>(t);
  auto day = floor<days>(secs);
  year_month_day ymd{day};
  hh_mm_ss<seconds> hms{secs - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count());
}

}  // namespace vl::text
