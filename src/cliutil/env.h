// The environment a run sees and where its warnings go, behind seams that tests replace.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "cliutil/warnings.h"

namespace vl::cliutil {

// The environment variables one run sees. The entry point hands the process's
// down with the run; a test hands its own, so that runs in one process can each
// see a different environment.
class Env {
 public:
  // Returns a variable's value, or nullopt when it is unset.
  using Reader = std::function<std::optional<std::string>(std::string_view name)>;

  // An environment without variables.
  Env() = default;
  explicit Env(Reader reader) : reader_(std::move(reader)) {}
  static Env process();

  std::optional<std::string> get(std::string_view name) const;
  // The value when the variable is set and not empty.
  std::optional<std::string> nonEmpty(std::string_view name) const;

  // The run's --home directory, checked and cleaned (CheckHomeOverride); empty when none.
  const std::string& homeOverride() const { return homeOverride_; }
  void setHomeOverride(std::string dir) { homeOverride_ = std::move(dir); }

  // The wall clock the run reads: the system's unless a test pins one.
  using WallClock = std::function<std::chrono::system_clock::time_point()>;
  std::chrono::system_clock::time_point now() const { return clock_ ? clock_() : std::chrono::system_clock::now(); }
  void setClock(WallClock clock) { clock_ = std::move(clock); }

  // Where the run's warnings go: the command's error writer once the pre-run has
  // set it (standard error before), a test's buffer in a test.
  const WarningWriter& warnings() const { return warnings_; }
  void setWarnings(WarningWriter warnings) { warnings_ = std::move(warnings); }

 private:
  Reader reader_;
  std::string homeOverride_;
  WallClock clock_;
  WarningWriter warnings_;
};

// The user's home directory, from HOME.
// Error "$HOME is not defined" when unset or empty.
Result<std::string> userHomeDir(const Env& env);

}  // namespace vl::cliutil
