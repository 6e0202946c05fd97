// Pins the time the insight commands take as now, for the life of a test.
#pragma once

#include <chrono>

#include "commands/insights/insight_helpers.h"

namespace vl::cli {

class FixedClock {
 public:
  explicit FixedClock(std::chrono::system_clock::time_point now)
      : previous_(setInsightClock([now] { return now; })) {}
  ~FixedClock() { setInsightClock(std::move(previous_)); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

 private:
  InsightClock previous_;
};

// 15 May 2025, 12:00 UTC: the now of the insight tests.
inline std::chrono::system_clock::time_point testNow() {
  using namespace std::chrono;
  return sys_days(2025y / May / 15) + hours(12);
}

}  // namespace vl::cli
