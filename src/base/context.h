// Request contexts: cancellation and an optional deadline, shared by every copy.
//
// A default-constructed Context never ends. Children made with withTimeout or
// withCancel end when their parent ends.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "base/error.h"

namespace vl {

using SteadyClock = std::chrono::steady_clock;

class Context {
 public:
  Context() = default;

  Context withCancel() const;
  Context withTimeout(std::chrono::nanoseconds timeout) const;
  Context withDeadline(SteadyClock::time_point deadline) const;

  // Ends this context (and its children). Safe from any thread.
  void cancel() const;

  // Empty while the context runs; ErrCanceled() or ErrDeadlineExceeded() once it ended.
  Error err() const;

  // Whether cancel() was called on this context or an ancestor (deadlines aside):
  // cheap enough to poll during a transfer.
  bool canceled() const;

  // The earliest deadline of this context and its ancestors.
  std::optional<SteadyClock::time_point> deadline() const;

 private:
  struct State;
  explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// "context canceled"
const Error& ErrCanceled();
// "context deadline exceeded"
const Error& ErrDeadlineExceeded();

// Waits for `d` or for the end of the context, whichever comes first: no error
// after the full wait, the context's error otherwise.
Error sleepContext(const Context& ctx, std::chrono::nanoseconds d);

}  // namespace vl
