// The top-level commands are registered by name and built when reached: every
// name finds its command, and what was built first never shows in the output.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/root.h"
#include "commands/account/agent_context.h"
#include "commands/commands.h"
#include "support/fake_env.h"

namespace vl::commands {
namespace {

// The whole program's tree; nothing below the root is built until a run needs it.
struct Program {
  explicit Program(const test::FakeEnv& env) {
    flags.env = env.env();
    root = cli::newRootCmd(flags, commandRows());
    root->setOut(&out);
    root->setErr(&err);
  }

  // What a command line writes on both streams, and how it ended.
  std::string run(const cmdline::Args& args) {
    out.str("");
    err.str("");
    Error e = cli::executeCommandLine(*root, args);
    return out.str() + "\n--- stderr\n" + err.str() + "\n--- " + (e ? e.message() : "ok");
  }

  cli::rootFlags flags;
  std::unique_ptr<cmdline::Command> root;
  std::ostringstream out, err;
};

void buildAll(const cmdline::Command& cmd) {
  for (const auto& child : cmd.children()) buildAll(*child);
}

TEST(Registration, EveryTopLevelNameFindsTheCommandOfThatName) {
  test::FakeEnv env;
  Program whole(env);
  std::vector<std::string> names;
  for (const auto& child : whole.root->children()) names.emplace_back(child->name());
  ASSERT_GE(names.size(), 30u);
  for (const std::string& name : names) {
    Program fresh(env);
    const cmdline::Command* found = fresh.root->findChild(name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->name(), name);
  }
}

// A run that finds its command built (by an earlier run on the same tree, or by a
// walk over all of it) prints what a run on a fresh tree prints.
TEST(Registration, OutputDoesNotDependOnWhatWasBuiltBefore) {
  using View = std::function<std::string(Program&)>;
  auto commandLine = [](cmdline::Args args) -> View { return [args](Program& program) { return program.run(args); }; };
  const std::vector<std::pair<std::string, View>> views = {
      {"--help", commandLine({"--help"})},
      {"channel --json", commandLine({"channel", "--json"})},
      {"channel config --help", commandLine({"channel", "config", "--help"})},
      {"agent webhooks --help", commandLine({"agent", "webhooks", "--help"})},
      {"help sync", commandLine({"help", "sync"})},
      {"completion bash", commandLine({"completion", "bash"})},
      {"completion fish", commandLine({"completion", "fish"})},
      {"api", commandLine({"api"})},
      {"an unknown command", commandLine({"chanel"})},
      {"agent-context",
       [](Program& program) {
         program.root->addDefaultCommands();  // as a run of it has them
         return account::buildAgentContext(*program.root, program.flags.env, false);
       }},
  };
  const std::vector<cmdline::Args> earlier = {{"channel"}, {"agent", "get", "--help"}, {"--version"}};
  test::FakeEnv env;
  for (const auto& [name, view] : views) {
    Program freshProgram(env);
    const std::string fresh = view(freshProgram);
    Program walked(env);
    buildAll(*walked.root);
    EXPECT_EQ(view(walked), fresh) << name;
    for (const cmdline::Args& before : earlier) {
      Program reused(env);
      ignoreError(cli::executeCommandLine(*reused.root, before), "only what it builds matters");
      EXPECT_EQ(view(reused), fresh) << before[0] << " then " << name;
    }
  }
}

}  // namespace
}  // namespace vl::commands
