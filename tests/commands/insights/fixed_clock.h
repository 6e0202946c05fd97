// Pins the time the runs of a fake environment take as now, for the life of a test.
#pragma once

#include <chrono>

#include "support/fake_env.h"

namespace vl::commands::insights {

class FixedClock {
 public:
  FixedClock(test::FakeEnv& env, std::chrono::system_clock::time_point now) : env_(env) {
    env_.clock = [now] { return now; };
  }
  ~FixedClock() { env_.clock = nullptr; }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

 private:
  test::FakeEnv& env_;
};

// 15 May 2025, 12:00 UTC: the now of the insight tests.
inline std::chrono::system_clock::time_point testNow() {
  using namespace std::chrono;
  return sys_days(2025y / May / 15) + hours(12);
}

}  // namespace vl::commands::insights
