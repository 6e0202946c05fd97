// Runs command lines in-process on the real root command, with string streams,
// a fake environment and a probe command that records what the pre-run left.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "cli/root.h"
#include "support/fake_env.h"

namespace vl::cli {

class RootTest : public ::testing::Test {
 protected:
  // The framework's root alone, or with the program's `commands`.
  explicit RootTest(std::span<const CommandRow> commands = {}) : root_(newRootCmd(flags_, commands)) {
    flags_.env = env_.env();
    root_->setOut(&out_);
    root_->setErr(&err_);
    auto probe = std::make_unique<cmdline::Command>("probe", "Records the flags it ran with");
    probe->run = [this](cmdline::Command&, const cmdline::Args&) {
      ran_ = true;
      seen_ = flags_;
      return Error();
    };
    probe_ = &root_->addCommand(std::move(probe));
  }

  Error run(const cmdline::Args& args) { return executeCommandLine(*root_, args); }

  // Writes profiles.json where the default config directory is.
  void saveProfiles(const std::string& json) {
    test::writeTextFile(env_.home.sub(".config/velmora-il-cli/profiles.json"), json);
  }

  test::FakeEnv env_;
  rootFlags flags_;
  std::unique_ptr<cmdline::Command> root_;
  cmdline::Command* probe_ = nullptr;
  std::ostringstream out_, err_;
  bool ran_ = false;
  rootFlags seen_;
};

}  // namespace vl::cli
