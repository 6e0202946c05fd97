// A small cancellation context: an optional deadline and an explicit cancel.
//
// Opening and migrating the mirror wait on a busy database; the caller bounds
// those waits with a Context, and a cancelled one ends them at once.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "base/error.h"

namespace vl::store {

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // Never ends on its own.
  static Context background();
  static Context withDeadline(Clock::time_point deadline);
  static Context withTimeout(Clock::duration timeout);

  // Ends the context and every copy of it; wakes waiters.
  void cancel() const;

  // Empty while running; "context canceled" or "context deadline exceeded" after.
  Error err() const;

  // Waits `d` or until the context ends, whichever comes first; false when it ended.
  bool sleepFor(Clock::duration d) const;

 private:
  struct State;
  explicit Context(std::optional<Clock::time_point> deadline);
  std::shared_ptr<State> state_;
};

// The two errors err() returns, for identity tests with Error::is.
const Error& ErrContextCanceled();
const Error& ErrContextDeadlineExceeded();

}  // namespace vl::store
