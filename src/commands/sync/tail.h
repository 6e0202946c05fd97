// `tail [resource]`: polls one path of the service at a fixed interval and writes
// every item of every answer as a JSON event line on the process's standard
// output, until an interrupt or terminate signal stops it.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "cmdline/command.h"

namespace vl::cli {
struct rootFlags;
}

namespace vl::commands::sync {

std::unique_ptr<cmdline::Command> newTailCmd(cli::rootFlags& flags);

// The one operation tail needs of the API client: a GET without parameters.
using resourceGetter = std::function<Result<std::string>(const vl::Context& ctx, std::string_view path)>;

// One poll: each element of an array answer, or the whole answer, as one data
// event line on `events`, flushed line by line. The getter's error comes back unchanged.
Error fetchAndEmit(const vl::Context& ctx, const resourceGetter& getter, std::string_view path, std::ostream& events);

// The data event of one item: {"data":<item compact>,"event":"data","timestamp":...}.
Result<std::string> dataEventLine(std::string_view item, std::chrono::system_clock::time_point at);

// When the tick after the one due at `lastDue` is taken, on a ticker of period
// `interval` that keeps its phase: the next due time, or when ticks fell due during
// a long poll, the last of them (at or before `now`, so it is taken at once and the
// others are dropped).
std::chrono::steady_clock::time_point nextTick(std::chrono::steady_clock::time_point lastDue,
                                               std::chrono::steady_clock::time_point now,
                                               std::chrono::nanoseconds interval);

// Interrupt and terminate signals held back while alive: they queue instead of
// ending the process, and a wait returns when one arrives. Block them before any
// thread is started, so that every later thread inherits the mask. Signals still
// pending at the end are discarded.
class stopSignals {
 public:
  stopSignals();
  ~stopSignals();
  stopSignals(const stopSignals&) = delete;
  stopSignals& operator=(const stopSignals&) = delete;

  // True when a signal arrived within `d`; a `d` of zero or less only looks.
  bool waitFor(std::chrono::nanoseconds d);

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace vl::commands::sync
