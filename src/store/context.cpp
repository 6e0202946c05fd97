/*
 * A cancellable context with an optional deadline, whose copies all share one state. cancel sets a
 * flag under the mutex and wakes every sleeper. err reports cancellation before a passed deadline.
 * sleepFor waits on the condition variable, but never past the deadline.
 */
#include "store/context.h"

#include <condition_variable>
#include <mutex>

namespace vl::store {

struct Context::State {
  std::optional<Clock::time_point> deadline;
  std::mutex mu;
  std::condition_variable ended;
  bool cancelled = false;
};

Context::Context(std::optional<Clock::time_point> deadline) : state_(std::make_shared<State>()) {
  state_->deadline = deadline;
}

Context Context::background() { return Context(std::nullopt); }
Context Context::withDeadline(Clock::time_point deadline) { return Context(deadline); }
Context Context::withTimeout(Clock::duration timeout) { return Context(Clock::now() + timeout); }

void Context::cancel() const {
  {
    std::lock_guard lock(state_->mu);
    state_->cancelled = true;
  }
  state_->ended.notify_all();
}

const Error& ErrContextCanceled() {
  static const Error err = Error::make("context canceled");
  return err;
}

const Error& ErrContextDeadlineExceeded() {
  static const Error err = Error::make("context deadline exceeded");
  return err;
}

Error Context::err() const {
  std::lock_guard lock(state_->mu);
  // Cancellation is checked first, so a cancelled context whose deadline has also passed reports
  // "context canceled".
  if (state_->cancelled) return ErrContextCanceled();
  if (state_->deadline && Clock::now() >= *state_->deadline) return ErrContextDeadlineExceeded();
  return {};
}

bool Context::sleepFor(Clock::duration d) const {
  auto until = Clock::now() + d;
  std::unique_lock lock(state_->mu);
  // The wait is cut short at the deadline when the deadline comes first: with a deadline 2s away,
  // sleepFor(5s) waits only 2s.
  bool hitDeadline = state_->deadline && *state_->deadline <= until;
  if (hitDeadline) until = *state_->deadline;
  state_->ended.wait_until(lock, until, [&] { return state_->cancelled; });
  if (state_->cancelled) return false;
  // The result is false only when the wait was cut short at a deadline that has now passed; a full
  // wait of d returns true.
  return !(hitDeadline && Clock::now() >= until);
}

}  // namespace vl::store
