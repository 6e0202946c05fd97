// An in-process fake of the environment for tests: variables from a map (handed to
// runs through env()), HOME a temporary directory, warnings captured.
// Header-only, for test programs that link the cliutil layer.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "cliutil/env.h"
#include "support/run_binary.h"

namespace vl::test {

// An environment that reads `vars` whenever asked, so later changes show through.
inline cliutil::Env envOf(const std::map<std::string, std::string>& vars) {
  return cliutil::Env([&vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  });
}

class FakeEnv {
 public:
  FakeEnv() { vars["HOME"] = home.path(); }
  FakeEnv(const FakeEnv&) = delete;
  FakeEnv& operator=(const FakeEnv&) = delete;

  // The variables as a run sees them. Every Env handed out shares one warning
  // writer, as the copies of a run's Env do.
  cliutil::Env env() const {
    cliutil::Env e = envOf(vars);
    e.setHomeOverride(homeOverride);
    e.setClock(clock);
    e.setWarnings(warningWriter);
    return e;
  }

  TempDir home;
  std::map<std::string, std::string> vars;
  std::string homeOverride;       // as --home sets it
  cliutil::Env::WallClock clock;  // empty: the system's
  // What was written through warningWriter, for calls made outside a command run
  // (a command's pre-run sends its warnings to the command's error writer).
  std::string warnings;
  const cliutil::WarningWriter warningWriter{[this](std::string_view text) { warnings += text; }};
};

}  // namespace vl::test
