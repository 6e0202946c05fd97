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
  FakeEnv() {
    vars["HOME"] = home.path();
    previousSink_ = cliutil::setWarningSink([this](std::string_view text) { warnings += text; });
  }
  ~FakeEnv() { cliutil::setWarningSink(std::move(previousSink_)); }
  FakeEnv(const FakeEnv&) = delete;
  FakeEnv& operator=(const FakeEnv&) = delete;

  // The variables as a run sees them.
  cliutil::Env env() const {
    cliutil::Env e = envOf(vars);
    e.setHomeOverride(homeOverride);
    e.setClock(clock);
    return e;
  }

  TempDir home;
  std::map<std::string, std::string> vars;
  std::string homeOverride;  // as --home sets it
  cliutil::Env::WallClock clock;  // empty: the system's
  std::string warnings;

 private:
  cliutil::WarningSink previousSink_;
};

}  // namespace vl::test
