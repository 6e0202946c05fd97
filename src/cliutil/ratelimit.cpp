/*
 * Paces a client's requests and works out the wait after a 429. AdaptiveLimiter keeps the current
 * rate, the rate of the last 429 and the last reserved slot under one mutex; Reserve hands out
 * consecutive slots one interval apart, while OnSuccess and OnRateLimit move the rate between a
 * floor and 0.9 of that ceiling. RetryAfter reads a Retry-After value as a second count, a Unix
 * time in seconds or milliseconds, or one of three HTTP date forms, caps the wait at 60 seconds
 * and falls back to 5 seconds.
 */
#include "cliutil/ratelimit.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <thread>

#include "cliutil/text.h"
#include "text/case.h"
#include "text/trim.h"

namespace vl::cliutil {
namespace {

constexpr double kNanosPerSecond = 1e9;
constexpr double kStepUp = 1.25;
constexpr double kCeilingFactor = 0.9;
constexpr double kBackOff = 0.5;
// Keeps the slot arithmetic far from overflow for absurdly small rates.
constexpr double kMaxIntervalNanos = 1e18;

constexpr Duration kDefaultRetryWait = std::chrono::seconds(5);
constexpr Duration kMaxRetryWait = std::chrono::seconds(60);

Duration intervalFor(double rate) {
  double nanos = kNanosPerSecond / rate;
  // A negated comparison, so that an infinite or NaN interval from a rate of zero or NaN is capped
  // too; 4 requests per second gives 250 ms.
  if (!(nanos < kMaxIntervalNanos)) nanos = kMaxIntervalNanos;
  return Duration(static_cast<std::int64_t>(nanos));
}

}  // namespace

AdaptiveLimiter::AdaptiveLimiter(double rate, NowFn now, SleepFn sleep)
    : rate_(rate), floor_(std::min(rate, kBackOff)), now_(std::move(now)), sleep_(std::move(sleep)) {
  if (!now_) now_ = [] { return MonotonicClock::now(); };
  if (!sleep_) sleep_ = [](Duration d) { std::this_thread::sleep_for(d); };
}

Duration AdaptiveLimiter::Reserve() {
  std::lock_guard lock(mu_);
  const MonotonicClock::time_point now = now_();
  const Duration interval = intervalFor(rate_);
  Duration sleep{0};
  if (lastRequest_) {
    const Duration elapsed = now - *lastRequest_;
    if (elapsed < interval) sleep = interval - elapsed;
  }
  // Records the reserved slot, not the call time, so callers arriving together queue: with a 250
  // ms interval, three calls at one instant get 0, 250 and 500 ms.
  lastRequest_ = now + sleep;
  return sleep;
}

void AdaptiveLimiter::Wait() {
  const Duration sleep = Reserve();
  if (sleep > Duration::zero()) sleep_(sleep);
}

void AdaptiveLimiter::OnSuccess() {
  std::lock_guard lock(mu_);
  // The rate rises only on every tenth success since the last change; the count restarts after
  // each step and after each 429.
  if (++successes_ < rampAfter_) return;
  double candidate = rate_ * kStepUp;
  // Example: a 429 at 8 per second sets the ceiling to 8 and the rate to 4; steps then give 5,
  // 6.25, then 7.2 instead of 7.8125, and stay at 7.2.
  if (ceiling_ > 0 && candidate > ceiling_ * kCeilingFactor) candidate = ceiling_ * kCeilingFactor;
  rate_ = std::max(candidate, floor_);
  successes_ = 0;
}

void AdaptiveLimiter::OnRateLimit() {
  std::lock_guard lock(mu_);
  ceiling_ = rate_;
  rate_ = std::max(rate_ * kBackOff, floor_);
  successes_ = 0;
}

double AdaptiveLimiter::Rate() const {
  std::lock_guard lock(mu_);
  return rate_;
}

void Wait(AdaptiveLimiter* limiter) {
  if (limiter) limiter->Wait();
}

void OnSuccess(AdaptiveLimiter* limiter) {
  if (limiter) limiter->OnSuccess();
}

void OnRateLimit(AdaptiveLimiter* limiter) {
  if (limiter) limiter->OnRateLimit();
}

double Rate(const AdaptiveLimiter* limiter) { return limiter ? limiter->Rate() : 0; }

// ---- Retry-After ----

namespace {

using SysNanos = std::chrono::sys_time<std::chrono::nanoseconds>;

// The wait until the moment `units` (of `unitNanos` each) after the epoch, in
// the 0..60 s window, else 60 s. Compared in whole units first so that far
// moments cannot overflow.
Duration waitUntilUnixMoment(std::int64_t units, std::int64_t unitNanos, SysNanos now) {
  const std::int64_t nowNanos = now.time_since_epoch().count();
  // Floor division, so a time before the epoch still leaves a remainder from 0 up to one unit.
  const std::int64_t nowUnits = nowNanos / unitNanos - (nowNanos % unitNanos < 0 ? 1 : 0);
  const std::int64_t nowRemainder = nowNanos - nowUnits * unitNanos;
  std::int64_t aheadUnits = 0;
  if (__builtin_sub_overflow(units, nowUnits, &aheadUnits)) return kMaxRetryWait;
  const std::int64_t limitUnits = kMaxRetryWait.count() / unitNanos + 1;
  // Bounding the units ahead to about 60 seconds before multiplying keeps the product from
  // overflowing: the bound is 61 for seconds and 60001 for milliseconds.
  if (aheadUnits > limitUnits || aheadUnits < -limitUnits) return kMaxRetryWait;
  // Example: now is 1700000000.3 s and the value 1700000010 s, so 10 units ahead less 0.3 s leaves
  // 9.7 s.
  const Duration wait(aheadUnits * unitNanos - nowRemainder);
  // A moment already passed, or more than 60 s ahead, gives the full 60 s.
  if (wait <= Duration::zero() || wait > kMaxRetryWait) return kMaxRetryWait;
  return wait;
}

Duration waitForInteger(std::int64_t n, SysNanos now) {
  // Zero or less gets the 5 s default, 1 to 60 is a plain second count, and larger values are Unix
  // times: seconds from 10^9, milliseconds above 999999999999.
  if (n <= 0) return kDefaultRetryWait;
  if (n <= 60) return std::chrono::seconds(n);
  if (n > 999'999'999'999) return waitUntilUnixMoment(n, 1'000'000, now);
  if (n >= 1'000'000'000) return waitUntilUnixMoment(n, 1'000'000'000, now);
  return kMaxRetryWait;  // no moment: a wait of 0, which is out of the window
}

// A strict reader of the three HTTP date forms; names are matched ignoring ASCII case.
class DateScanner {
 public:
  explicit DateScanner(std::string_view s) : s_(s) {}

  bool literal(std::string_view lit) {
    if (s_.substr(0, lit.size()) != lit) return false;
    s_.remove_prefix(lit.size());
    return true;
  }

  // The index of the name in `names` that starts the text.
  template <std::size_t N>
  std::optional<int> name(const std::array<std::string_view, N>& names) {
    // The first name in array order that starts the text wins.
    for (std::size_t i = 0; i < N; ++i) {
      if (startsWithIgnoringCase(names[i])) {
        s_.remove_prefix(names[i].size());
        return static_cast<int>(i);
      }
    }
    return std::nullopt;
  }

  // Between minDigits and maxDigits decimal digits.
  std::optional<int> number(std::size_t minDigits, std::size_t maxDigits) {
    std::size_t n = 0;
    int value = 0;
    // Stops at maxDigits, so "123" read with at most two digits takes "12" and leaves "3" for the
    // next check to reject.
    while (n < maxDigits && n < s_.size() && std::isdigit(static_cast<unsigned char>(s_[n]))) {
      value = value * 10 + (s_[n] - '0');
      ++n;
    }
    if (n < minDigits) return std::nullopt;
    s_.remove_prefix(n);
    return value;
  }

  // A zone abbreviation: three to five upper-case ASCII letters.
  bool zoneName() {
    std::size_t n = 0;
    while (n < s_.size() && s_[n] >= 'A' && s_[n] <= 'Z') ++n;
    if (n < 3 || n > 5) return false;
    s_.remove_prefix(n);
    return true;
  }

  bool done() const { return s_.empty(); }

 private:
  bool startsWithIgnoringCase(std::string_view word) const {
    return text::equalFoldASCII(s_.substr(0, word.size()), word);
  }

  std::string_view s_;
};

constexpr std::array<std::string_view, 7> kShortDays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kLongDays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                       "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct DateFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// In whole seconds: a four-digit year can lie beyond the range of nanoseconds.
std::optional<std::chrono::sys_seconds> toMoment(const DateFields& f) {
  using namespace std::chrono;
  const year_month_day ymd{year(f.year), month(static_cast<unsigned>(f.month)), day(static_cast<unsigned>(f.day))};
  // ymd.ok() rejects days a month lacks, such as 30 Feb, and a leap second of 60 is refused too.
  if (!ymd.ok() || f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;
  return sys_seconds(sys_days(ymd)) + hours(f.hour) + minutes(f.minute) + seconds(f.second);
}

// "15:04:05": the hour may have one digit, minutes and seconds have two.
bool clock(DateScanner& scan, DateFields& f) {
  auto h = scan.number(1, 2);
  if (!h || !scan.literal(":")) return false;
  auto m = scan.number(2, 2);
  if (!m || !scan.literal(":")) return false;
  auto s = scan.number(2, 2);
  if (!s) return false;
  f.hour = *h, f.minute = *m, f.second = *s;
  return true;
}

bool monthName(DateScanner& scan, DateFields& f) {
  auto m = scan.name(kMonths);
  if (!m) return false;
  f.month = *m + 1;
  return true;
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::optional<std::chrono::sys_seconds> parsePreferredDate(std::string_view s) {
  DateScanner scan(s);
  DateFields f;
  if (!scan.name(kShortDays) || !scan.literal(", ")) return std::nullopt;
  auto d = scan.number(2, 2);
  if (!d || !scan.literal(" ") || !monthName(scan, f) || !scan.literal(" ")) return std::nullopt;
  auto y = scan.number(4, 4);
  if (!y || !scan.literal(" ") || !clock(scan, f) || !scan.literal(" GMT") || !scan.done()) return std::nullopt;
  f.day = *d, f.year = *y;
  return toMoment(f);
}

// "Sunday, 06-Nov-94 08:49:37 GMT". A two-digit year is read as POSIX strptime
// reads %y: 69 to 99 in the 1900s, 00 to 68 in the 2000s. The zone is read as UTC.
std::optional<std::chrono::sys_seconds> parseObsoleteDate(std::string_view s) {
  DateScanner scan(s);
  DateFields f;
  if (!scan.name(kLongDays) || !scan.literal(", ")) return std::nullopt;
  auto d = scan.number(2, 2);
  if (!d || !scan.literal("-") || !monthName(scan, f) || !scan.literal("-")) return std::nullopt;
  auto y = scan.number(2, 2);
  if (!y || !scan.literal(" ") || !clock(scan, f) || !scan.literal(" ") || !scan.zoneName() || !scan.done())
    return std::nullopt;
  // Example: 94 gives 1994, 05 gives 2005.
  f.day = *d, f.year = *y >= 69 ? 1900 + *y : 2000 + *y;
  return toMoment(f);
}

// "Sun Nov  6 08:49:37 1994": the day padded with a space instead of a zero.
std::optional<std::chrono::sys_seconds> parseAsctimeDate(std::string_view s) {
  DateScanner scan(s);
  DateFields f;
  if (!scan.name(kShortDays) || !scan.literal(" ") || !monthName(scan, f) || !scan.literal(" ")) return std::nullopt;
  // The optional second space takes the padding of a one-digit day, so "Nov  6" and "Nov 16" both
  // parse.
  scan.literal(" ");
  auto d = scan.number(1, 2);
  if (!d || !scan.literal(" ") || !clock(scan, f) || !scan.literal(" ")) return std::nullopt;
  auto y = scan.number(4, 4);
  if (!y || !scan.done()) return std::nullopt;
  f.day = *d, f.year = *y;
  return toMoment(f);
}

std::optional<std::chrono::sys_seconds> parseHTTPDate(std::string_view s) {
  // Each form must consume the whole text, so a form that fails anywhere hands the text to the
  // next one.
  if (auto t = parsePreferredDate(s)) return t;
  if (auto t = parseObsoleteDate(s)) return t;
  return parseAsctimeDate(s);
}

}  // namespace

Duration RetryAfter(std::optional<std::string_view> retryAfter, std::chrono::system_clock::time_point now) {
  if (!retryAfter) return kDefaultRetryWait;
  const std::string_view value = text::trimSpace(*retryAfter);
  if (value.empty()) return kDefaultRetryWait;
  const auto nowNanos = std::chrono::time_point_cast<std::chrono::nanoseconds>(now);
  // Integers, signed or not, are tried before dates.
  if (auto n = parseInt64(value)) return waitForInteger(*n, nowNanos);
  if (auto date = parseHTTPDate(value)) {
    // Whole seconds first: a far date in nanoseconds would overflow.
    const auto nowSeconds = std::chrono::floor<std::chrono::seconds>(nowNanos);
    const std::chrono::seconds ahead = *date - nowSeconds;
    if (ahead > std::chrono::seconds(60)) return kMaxRetryWait;
    // Subtracts the sub-second part of now: a date 10 whole seconds ahead at now plus 0.4 s gives
    // 9.6 s. A date less than one whole second ahead, or past, falls through.
    if (ahead >= std::chrono::seconds(1)) return ahead - (nowNanos - nowSeconds);
  }
  // Text that is neither an integer nor a date also gets the 5 s default.
  return kDefaultRetryWait;
}

}  // namespace vl::cliutil
