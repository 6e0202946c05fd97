/*
 * Tests two things: how AdaptiveLimiter paces and adapts its request rate, and how RetryAfter
 * turns a Retry-After header into a wait. FakeTime hands the limiter a clock lambda and a sleeper
 * lambda. The sleeper records each requested sleep and moves the fake clock forward by it, so
 * Wait's sleeps can be compared exactly. Reserve claims the next slot and returns its delay
 * without sleeping. Wait sleeps through the sleeper. OnSuccess and OnRateLimit change the rate
 * that later slots are spaced by.
 */
#include "cliutil/ratelimit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace vl::cliutil {
namespace {

using namespace std::chrono_literals;

// A monotonic clock that only moves when the fake sleeper or the test moves it.
struct FakeTime {
  MonotonicClock::time_point now = MonotonicClock::time_point(1000h);
  std::vector<Duration> sleeps;

  // Both lambdas capture this, so the FakeTime must outlive the limiter it returns.
  AdaptiveLimiter limiter(double rate) {
    return AdaptiveLimiter(
        rate, [this] { return now; },
        [this](Duration d) {
          sleeps.push_back(d);
          now += d;
        });
  }
};

// At rate 2 the interval is 500 ms. The first Wait at T goes at once. The second waits 500 ms and
// leaves now at T+500. After +200 ms, now is T+700 and the next slot is T+1000, so it sleeps 300
// ms. After +2 s, now is T+3000, which is past the T+1500 slot, so no sleep is recorded.
TEST(AdaptiveLimiterTest, SpacesRequestsOneIntervalApartAndTheFirstGoesAtOnce) {
  FakeTime t;
  AdaptiveLimiter limiter = t.limiter(2);
  limiter.Wait();
  limiter.Wait();
  t.now += 200ms;
  limiter.Wait();
  t.now += 2s;
  limiter.Wait();
  EXPECT_EQ(t.sleeps, (std::vector<Duration>{500ms, 300ms}));
}

// Reserve only claims slots, and the clock never moves here, so each call sees the previous
// reservation.
TEST(AdaptiveLimiterTest, ConcurrentCallersReserveSuccessiveSlots) {
  FakeTime t;
  AdaptiveLimiter limiter = t.limiter(4);
  // Without sleeping, reservations made at one instant line up 250 ms apart.
  EXPECT_EQ(limiter.Reserve(), 0ms);
  EXPECT_EQ(limiter.Reserve(), 250ms);
  EXPECT_EQ(limiter.Reserve(), 500ms);
  EXPECT_EQ(limiter.Reserve(), 750ms);
}

// The rows show the rules. A 429 halves the rate and sets a ceiling at the rate it cut from. Each
// ten successes multiply the rate by 1.25, capped at 0.9 of the ceiling, or uncapped with no 429.
// In the last row, 8 halves to 4 (ceiling 8). A step gives 5, and a 429 gives 2.5 with the ceiling
// now 5. Steps then give 3.125 and 3.90625, and the next 4.88 caps at 4.5.
TEST(AdaptiveLimiterTest, RateAdjustments) {
  struct Case {
    const char* name;
    double start;
    std::string events;         // 'S' ten successes, 'L' a 429
    std::vector<double> rates;  // the rate after each event
  };
  const Case cases[] = {
      {"back-off then ramp to 0.9 of the ceiling", 4, "LSSSS", {2, 2.5, 3.125, 3.6, 3.6}},
      {"no 429 grows without bound", 4, "SS", {5, 6.25}},
      {"the floor is the starting rate below 0.5", 0.2, "LL", {0.2, 0.2}},
      {"the floor is 0.5 above it", 3, "LLLL", {1.5, 0.75, 0.5, 0.5}},
      {"a second 429 lowers the ceiling", 8, "LSLSSS", {4, 5, 2.5, 3.125, 3.90625, 4.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTime t;
    AdaptiveLimiter limiter = t.limiter(c.start);
    std::vector<double> rates;
    for (char e : c.events) {
      if (e == 'L') {
        limiter.OnRateLimit();
      } else {
        // One 'S' is exactly one step's worth of successes.
        for (int i = 0; i < 10; ++i) limiter.OnSuccess();
      }
      rates.push_back(limiter.Rate());
    }
    ASSERT_EQ(rates.size(), c.rates.size());
    for (std::size_t i = 0; i < rates.size(); ++i) EXPECT_DOUBLE_EQ(rates[i], c.rates[i]) << "event " << i;
  }
}

// Had the count survived the 429, nine plus one success would step 2 up to 2.5.
TEST(AdaptiveLimiterTest, NineSuccessesDoNotStepUpAndA429ResetsTheCount) {
  FakeTime t;
  AdaptiveLimiter limiter = t.limiter(4);
  for (int i = 0; i < 9; ++i) limiter.OnSuccess();
  EXPECT_DOUBLE_EQ(limiter.Rate(), 4);
  limiter.OnRateLimit();
  limiter.OnSuccess();
  EXPECT_DOUBLE_EQ(limiter.Rate(), 2);  // the count restarted at the 429
}

// The free functions accept a null limiter, so callers without one need no branch; Rate reports 0
// for it.
TEST(AdaptiveLimiterTest, AbsentLimiterDoesNothing) {
  AdaptiveLimiter* none = nullptr;
  Wait(none);
  OnSuccess(none);
  OnRateLimit(none);
  EXPECT_EQ(Rate(none), 0);
}

// At this rate the interval is far beyond Duration's range. The second slot must still come out as
// a very long positive delay.
TEST(AdaptiveLimiterTest, TinyRateDoesNotOverflowTheSlot) {
  FakeTime t;
  AdaptiveLimiter limiter = t.limiter(1e-300);
  EXPECT_EQ(limiter.Reserve(), 0ms);
  EXPECT_GT(limiter.Reserve(), 24h * 365 * 30);
}

// The clock is frozen and the sleeper does nothing, so Wait only reserves, and the counts must
// hold under contention.
TEST(AdaptiveLimiterTest, SharedBetweenThreads) {
  AdaptiveLimiter limiter(
      1000, [] { return MonotonicClock::time_point(1h); }, [](Duration) {});
  const auto inParallel = [](auto work) {
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w)
      workers.emplace_back([&] {
        for (int i = 0; i < 100; ++i) work();
      });
    for (std::thread& w : workers) w.join();
  };
  // At one instant, 800 reservations take 800 distinct slots 1 ms apart.
  inParallel([&] { limiter.Wait(); });
  EXPECT_EQ(limiter.Reserve(), 800ms);
  // 800 successes are 80 steps of 1.25 with no 429 in between.
  inParallel([&] { limiter.OnSuccess(); });
  // Eighty multiplications are compared as a ratio with a tolerance, not exactly.
  EXPECT_NEAR(limiter.Rate() / 1000 / std::pow(1.25, 80), 1, 1e-9);
}

TEST(RetryAfterTest, Forms) {
  using std::chrono::system_clock;
  // Sun, 06 Dec 2026 12:00:00 GMT, half a second in.
  const system_clock::time_point now = system_clock::time_point(1796558400s) + 500ms;
  const auto unixSeconds = [&](std::chrono::seconds ahead) {
    return std::to_string((std::chrono::floor<std::chrono::seconds>(now) + ahead).time_since_epoch().count());
  };
  const auto unixMillis = [&](std::chrono::milliseconds ahead) {
    return std::to_string(std::chrono::floor<std::chrono::milliseconds>(now + ahead).time_since_epoch().count());
  };
  struct Case {
    std::optional<std::string> header;
    Duration want;
  };
  // Rules these rows show: the default is 5 s for an absent header, blanks, zero, negatives,
  // non-integers, unparseable text and dates already past. Results never exceed 60 s. Plain
  // integers from 61 up are read as Unix seconds or milliseconds. The delay counts from now's half
  // second, so a moment 10 s past the whole second gives 9500 ms. Dates may use the GMT form, the
  // two-digit-year form (with GMT or UTC) or the asctime form.
  const Case cases[] = {
      {std::nullopt, 5s},
      {"", 5s},
      {"   ", 5s},
      {"0", 5s},
      {"-3", 5s},
      {"30", 30s},
      {" 30 ", 30s},
      {"+30", 30s},
      {"60", 60s},
      {"61", 60s},  // a moment long before Unix seconds start
      {"999999999", 60s},
      {unixSeconds(20s), 19500ms},  // the moment is a whole second; now is half past
      {unixSeconds(-20s), 60s},
      {unixSeconds(3600s), 60s},
      {unixMillis(90s), 60s},
      {unixMillis(15s), 15s},
      {"9223372036854775807", 60s},
      {"9223372036854775808", 5s},  // out of range: not an integer, not a date
      {"1.5", 5s},
      {"soon", 5s},
      {"Sun, 06 Dec 2026 12:00:10 GMT", 9500ms},
      {"sun, 06 dec 2026 12:00:10 GMT", 9500ms},
      {"Sun, 06 Dec 2026 12:10:00 GMT", 60s},
      {"Sun, 06 Dec 2026 12:00:00 GMT", 5s},  // already past
      {"Sun, 06 Dec 2025 12:00:10 GMT", 5s},
      {"Sat, 01 Jan 0000 00:00:00 GMT", 5s},
      {"Sun, 06 Dec 9999 12:00:10 GMT", 60s},
      {"Sunday, 06-Dec-26 12:00:10 GMT", 9500ms},
      {"Sunday, 06-Dec-26 12:00:10 UTC", 9500ms},
      {"Sunday, 06-Dec-68 12:00:10 GMT", 60s},  // 2068
      {"Sun Dec  6 12:00:10 2026", 9500ms},
      {"Sun Dec 6 12:00:10 2026", 9500ms},
      {"Sun Dec 06 12:00:10 2026", 9500ms},
      {"Sun, 06 Dec 2026 12:00:10 UTC", 5s},  // the preferred form is GMT only
      {"Sun, 6 Dec 2026 12:00:10 GMT", 5s},
      {"Sun, 31 Nov 2026 12:00:10 GMT", 5s},
      {"Sun, 06 Dec 2026 24:00:00 GMT", 5s},
      {"Sun, 06 Dec 2026 12:00:10 GMT x", 5s},
      {"2026-12-06T12:00:10Z", 5s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header.value_or("<no response>"));
    std::optional<std::string_view> header;
    if (c.header) header = *c.header;
    EXPECT_EQ(RetryAfter(header, now), c.want);
  }
}

}  // namespace
}  // namespace vl::cliutil
