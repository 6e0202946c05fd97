// An in-process fake of the environment for tests: variables from a map, HOME a
// temporary directory, warnings captured, the --home override cleared afterwards.
// Header-only, for test programs that link the cliutil layer.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "cliutil/env.h"
#include "cliutil/paths.h"
#include "support/run_binary.h"

namespace vl::test {

class FakeEnv {
 public:
  FakeEnv() {
    vars["HOME"] = home.path();
    previousReader_ = cliutil::setEnvReader([this](std::string_view name) -> std::optional<std::string> {
      auto it = vars.find(std::string(name));
      if (it == vars.end()) return std::nullopt;
      return it->second;
    });
    previousSink_ = cliutil::setWarningSink([this](std::string_view text) { warnings += text; });
  }
  ~FakeEnv() {
    (void)cliutil::SetHomeOverride("");
    cliutil::setEnvReader(std::move(previousReader_));
    cliutil::setWarningSink(std::move(previousSink_));
  }
  FakeEnv(const FakeEnv&) = delete;
  FakeEnv& operator=(const FakeEnv&) = delete;

  // The variables as a run sees them; later changes to `vars` show through.
  cliutil::Env env() const {
    return cliutil::Env([this](std::string_view name) -> std::optional<std::string> {
      auto it = vars.find(std::string(name));
      if (it == vars.end()) return std::nullopt;
      return it->second;
    });
  }

  TempDir home;
  std::map<std::string, std::string> vars;
  std::string warnings;

 private:
  cliutil::EnvReader previousReader_;
  cliutil::WarningSink previousSink_;
};

}  // namespace vl::test
