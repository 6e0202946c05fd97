// The adaptive client-side rate limiter and the Retry-After wait after a 429.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

namespace vl::cliutil {

using Duration = std::chrono::nanoseconds;
using MonotonicClock = std::chrono::steady_clock;

// Spaces requests at least 1/rate seconds apart, halves the rate on a 429 and
// steps it up by a quarter every ten successes, never above 0.9 of the rate at
// which the last 429 came. Shared by the worker threads of one client.
class AdaptiveLimiter {
 public:
  using NowFn = std::function<MonotonicClock::time_point()>;
  using SleepFn = std::function<void(Duration)>;

  // `rate` in requests per second, greater than zero. The clock and the sleeper
  // default to the steady clock and a real sleep; tests pass fakes.
  explicit AdaptiveLimiter(double rate, NowFn now = {}, SleepFn sleep = {});

  // Reserves the caller's slot and returns how long to wait for it, without
  // waiting: for callers that sleep in a cancellable way.
  Duration Reserve();

  // Blocks until the caller may send its next request (Reserve, then sleep
  // outside the lock so other threads can reserve the following slots).
  void Wait();

  // After every answer below 400.
  void OnSuccess();

  // After a 429 that will be retried.
  void OnRateLimit();

  // The current rate in requests per second.
  double Rate() const;

 private:
  mutable std::mutex mu_;
  double rate_;
  double floor_;
  double ceiling_ = 0;  // the rate when the last 429 came; 0 while none came
  int successes_ = 0;
  int rampAfter_ = 10;
  std::optional<MonotonicClock::time_point> lastRequest_;  // none before the first request
  NowFn now_;
  SleepFn sleep_;
};

// The same operations for a limiter that may be absent (--rate-limit 0): they do
// nothing, and the rate is 0.
void Wait(AdaptiveLimiter* limiter);
void OnSuccess(AdaptiveLimiter* limiter);
void OnRateLimit(AdaptiveLimiter* limiter);
double Rate(const AdaptiveLimiter* limiter);

// How long to wait after a 429. `retryAfter` is the response's Retry-After
// header value (empty when the header is missing); nullopt when there is no
// response at all. Moments (Unix times, HTTP dates) are measured from `now`.
Duration RetryAfter(std::optional<std::string_view> retryAfter,
                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace vl::cliutil
