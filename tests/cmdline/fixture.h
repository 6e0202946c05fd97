// A small command tree with every flag type, a group with and one without a
// run function, hidden and deprecated commands, and recorded calls.
#pragma once

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cmdline/command.h"

namespace vl::cmdline::testing {

// The constructor builds the whole tree, and its lambdas capture this. The flag variables are
// bound by pointer. So a Tree must stay at its address while root executes.
struct Tree {
  // Flag variables of the root (persistent) and of `agent get` (local).
  bool json = false;
  text::Duration timeout{};
  std::string name;
  std::int64_t count = 0;
  double rate = 0;
  std::vector<std::string> tags;
  std::vector<std::string> headers;
  std::int64_t limit = 0;
  std::string title;
  std::string output;

  // What ran, in order: "pre:<path>", "run:<path>", with the positional arguments.
  std::vector<std::string> calls;
  Args lastArgs;
  // Returned by the root's persistentPreRun, so a test can make the pre-run hook fail by setting
  // it before execute.
  Error preRunError;

  std::unique_ptr<Command> root;
  std::ostringstream out;
  std::ostringstream err;

  Tree();
  Command& command(const Args& path);
  // argv holds only the arguments, without the program name.
  Error execute(const Args& argv) { return root->execute(argv); }
};

inline Tree::Tree() {
  root = std::make_unique<Command>("prog", "A test program");
  root->version = "1.0.0";
  root->versionTemplate = "prog {{ .Version }}\n";
  root->silenceUsage = true;
  root->setOut(&out);
  root->setErr(&err);
  FlagSet& global = root->persistentFlags();
  global.boolVar(&json, "json", false, "Output as JSON");
  global.durationVar(&timeout, "timeout", std::chrono::seconds(60), "Request timeout");
  global.stringVar(&name, "name", "", "A name");
  global.intVar(&count, "count", 0, "A count");
  global.float64Var(&rate, "rate", 0, "A rate");
  global.stringSliceVar(&tags, "tags", {}, "Tags");
  global.stringArrayVar(&headers, "header", {}, "Headers");
  // Bound to no variable, so the flag keeps its own storage. It is hidden from help but still
  // listed by visitFlags.
  global.boolVar(nullptr, "secret-switch", false, "Not shown").setHidden();
  // Sits on the root, so the recorded "pre:" path names whichever command actually runs.
  root->persistentPreRun = [this](Command& cmd, const Args&) {
    calls.push_back("pre:" + cmd.commandPath());
    return preRunError;
  };

  // One recorder serves every runnable command, so calls shows the order across the tree.
  auto record = [this](Command& cmd, const Args& args) {
    calls.push_back("run:" + cmd.commandPath());
    lastArgs = args;
    return Error();
  };

  auto agent = std::make_unique<Command>("agent", "Manage agents");
  agent->run = record;
  // The use text after the first word is shown in the usage line; name() is only "get".
  auto get = std::make_unique<Command>("get <id>", "Get one agent");
  get->run = record;
  get->example = "  prog agent get 42";
  get->localFlags().intVar(&limit, "limit", 10, "Page size");
  get->localFlags().boolVar(nullptr, "all", false, "Every page").setShorthand('a');
  get->localFlags().stringVar(&output, "output", "", "Output file").setShorthand('o');
  agent->addCommand(std::move(get));
  auto create = std::make_unique<Command>("create", "Create an agent");
  create->run = record;
  // A required flag with a bound variable, next to one with owned storage.
  create->localFlags().stringVar(&title, "title", "", "Title").markRequired();
  create->localFlags().stringVar(nullptr, "kind", "", "Kind").markRequired();
  agent->addCommand(std::move(create));
  root->addCommand(std::move(agent));

  auto secret = std::make_unique<Command>("secret", "Hidden command");
  secret->hidden = true;
  secret->run = record;
  root->addCommand(std::move(secret));

  auto old = std::make_unique<Command>("old", "Deprecated command");
  old->deprecated = "use agent instead";
  old->run = record;
  root->addCommand(std::move(old));

  auto setToken = std::make_unique<Command>("set-token <token>", "Save a token");
  setToken->args = ArgRule::exactly(1);
  setToken->run = record;
  root->addCommand(std::move(setToken));

  // plain has no run function, so it counts as available only through its leaf.
  auto plain = std::make_unique<Command>("plain", "Group without a run function");
  auto leaf = std::make_unique<Command>("leaf", "A leaf");
  leaf->run = record;
  plain->addCommand(std::move(leaf));
  root->addCommand(std::move(plain));
}

// An empty path returns the root. Every part must name an existing child, since findChild gives
// null for an unknown name.
inline Command& Tree::command(const Args& path) {
  Command* cmd = root.get();
  for (const std::string& part : path) cmd = cmd->findChild(part);
  return *cmd;
}

}  // namespace vl::cmdline::testing
