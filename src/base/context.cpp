/*
 * Contexts form a chain of shared State nodes, where each derived context points to its parent.
 * Cancelling a node is seen by every descendant, because err, canceled and deadline all walk from
 * the node up to the root. sleepContext waits on one shared condition variable that cancel wakes.
 */
#include "base/context.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vl {

struct Context::State {
  // The shared parent pointer keeps the ancestors alive while any child exists.
  std::shared_ptr<State> parent;
  std::optional<SteadyClock::time_point> deadline;
  std::atomic<bool> canceled{false};
};

namespace {

// Cancellation is rare, so every sleeper waits on one condition variable and
// re-checks its own context when woken.
std::mutex wakeMu;
std::condition_variable wakeCv;

}  // namespace

const Error& ErrCanceled() {
  static const Error e = Error::make("context canceled");
  return e;
}

const Error& ErrDeadlineExceeded() {
  static const Error e = Error::make("context deadline exceeded");
  return e;
}

Context Context::withCancel() const {
  auto s = std::make_shared<State>();
  s->parent = state_;
  return Context(std::move(s));
}

Context Context::withDeadline(SteadyClock::time_point deadline) const {
  auto s = std::make_shared<State>();
  s->parent = state_;
  s->deadline = deadline;
  return Context(std::move(s));
}

Context Context::withTimeout(std::chrono::nanoseconds timeout) const {
  return withDeadline(SteadyClock::now() + timeout);
}

// A context without state ignores cancel. Notifying under wakeMu means a sleeper cannot miss the
// wake-up between its check and its wait.
void Context::cancel() const {
  if (!state_) return;
  state_->canceled = true;
  std::lock_guard<std::mutex> lock(wakeMu);
  wakeCv.notify_all();
}

// The nearest node decides. At each level, cancellation is checked before that node's deadline.
Error Context::err() const {
  const auto now = SteadyClock::now();
  for (const State* s = state_.get(); s; s = s->parent.get()) {
    if (s->canceled) return ErrCanceled();
    if (s->deadline && now >= *s->deadline) return ErrDeadlineExceeded();
  }
  return Error();
}

bool Context::canceled() const {
  for (const State* s = state_.get(); s; s = s->parent.get()) {
    if (s->canceled) return true;
  }
  return false;
}

// Takes the earliest deadline in the chain. A child with a later deadline never extends its
// parent's deadline.
std::optional<SteadyClock::time_point> Context::deadline() const {
  std::optional<SteadyClock::time_point> earliest;
  for (const State* s = state_.get(); s; s = s->parent.get()) {
    if (s->deadline && (!earliest || *s->deadline < *earliest)) earliest = s->deadline;
  }
  return earliest;
}

// Wakes at the earlier of now+d and the context deadline. For d ≤ 0, the loop never waits. The
// return value is empty when the full time elapsed.
Error sleepContext(const Context& ctx, std::chrono::nanoseconds d) {
  auto wake = SteadyClock::now() + d;
  if (auto dl = ctx.deadline(); dl && *dl < wake) wake = *dl;
  std::unique_lock<std::mutex> lock(wakeMu);
  while (!ctx.err() && SteadyClock::now() < wake) wakeCv.wait_until(lock, wake);
  return ctx.err();
}

}  // namespace vl
