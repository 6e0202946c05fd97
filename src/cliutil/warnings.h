// Where one run's plain-text warnings go.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace vl::cliutil {

// The destination of one run's warnings ("warning: ...\n"). Copies share the
// destination and the record of warnings given once, and the sync workers may
// write through copies at the same time: each text comes out whole.
class WarningWriter {
 public:
  using Sink = std::function<void(std::string_view text)>;

  // Standard error, for a program that runs no command (benchmarks, tools).
  WarningWriter();
  explicit WarningWriter(Sink sink);

  void write(std::string_view text) const;
  // Writes `text` unless a warning under `key` was written through this writer or a copy.
  void writeOnce(std::string_view key, std::string_view text) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vl::cliutil
