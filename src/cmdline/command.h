// A small command tree with long-flag parsing, help, and shell completion.
//
// execute() runs one command line in a fixed order, on which callers rely for
// their exit codes:
//   1. parse the words (the first error ends the run);
//   2. --help / -h prints the chosen command's help; --version (root) prints
//      the version template; both succeed without running anything else;
//   3. a command without a run function prints its help and succeeds;
//   4. the argument rule checks the positional arguments;
//   5. the nearest persistent pre-run (the command's own or an ancestor's);
//   6. flags marked required must have been set on the command line;
//   7. the run function.
// A failure is written once as "Error: <message>\n" on the command's error
// writer and returned; turning it into an exit code is the caller's business.
//
// Parsing: flags are looked up in the command reached so far (its own flags,
// then the persistent flags of its ancestors), so global flags may stand
// anywhere and a command's local flags after its name. "--name value",
// "--name=value"; a bool flag never takes the next word. "--" ends the flags.
// Words name sub-commands exactly until the first positional argument: at the
// root (when it has children) an unknown word is an "unknown command" error;
// elsewhere it becomes the first positional argument.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "cmdline/flags.h"

namespace vl::cmdline {

class Command;

using Args = std::vector<std::string>;
// Run functions and the persistent pre-run receive the running command and its
// positional arguments.
using RunFunc = std::function<Error(Command&, const Args&)>;
// Builds a child that was added by name only.
using CommandFactory = std::function<std::unique_ptr<Command>()>;

// How many positional arguments a command accepts. A command without a rule
// accepts any number.
class ArgRule {
 public:
  // "accepts %d arg(s), received %d" for another count.
  static ArgRule exactly(int n) { return ArgRule(n, n); }
  // "accepts at most %d arg(s), received %d" for more.
  static ArgRule atMost(int n) { return ArgRule(0, n); }

  Error check(const Args& args) const;
  bool acceptsZero() const { return min_ == 0; }
  int min() const { return min_; }
  int max() const { return max_; }

 private:
  ArgRule(int min, int max) : min_(min), max_(max) {}
  int min_;
  int max_;
};

// Key-value notes on a command for the tools that read the tree. A command has
// a handful at most, kept sorted by key.
class Annotations {
 public:
  using Entry = std::pair<std::string, std::string>;
  using const_iterator = std::vector<Entry>::const_iterator;

  // The value under `key`, inserted empty when missing.
  std::string& operator[](std::string key);
  const_iterator find(std::string_view key) const;
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

 private:
  const_iterator lowerBound(std::string_view key) const;

  std::vector<Entry> entries_;
};

class Command {
 public:
  explicit Command(std::string use, std::string shortText = {});
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  ~Command();

  // --- Description -------------------------------------------------------
  std::string use;  // "get <agentId>": the first word is the name
  std::string shortText;
  std::string longText;
  std::string example;
  bool hidden = false;     // runs, but is left out of help listings and completion
  std::string deprecated;  // non-empty: not "available", left out of listings
  Annotations annotations;
  // Keeps the usage text out of error output (checked on the command and the root).
  bool silenceUsage = false;

  std::string_view name() const;
  // Names from the root down, joined by blanks: "prog group leaf".
  std::string commandPath() const;

  // --- Behaviour ---------------------------------------------------------
  RunFunc run;                  // empty: the command prints its help
  RunFunc persistentPreRun;     // runs for this command and its descendants
  std::optional<ArgRule> args;  // empty: any positional arguments
  bool runnable() const { return static_cast<bool>(run); }

  // --- Tree --------------------------------------------------------------
  // Takes ownership; returns the child. Registration order is kept.
  Command& addCommand(std::unique_ptr<Command> child);
  // A child known by its name until it is looked up or the children are
  // listed: then `build` makes it (once), and it takes its place in the order.
  // A run thus builds only the commands its words name. `build` must make a
  // command of that name; `available`, when given, is what its isAvailable()
  // will say.
  void addLazyCommand(std::string childName, CommandFactory build, std::optional<bool> available = std::nullopt);
  // Every child, built.
  const std::vector<std::unique_ptr<Command>>& children() const;
  // The names of the available children, in registration order. Children
  // added by name with their availability are not built for it.
  std::vector<std::string> availableChildNames() const;
  // Children sorted by name (byte order).
  std::vector<Command*> sortedChildren() const;
  Command* findChild(std::string_view name) const;
  Command* parent() const { return parent_; }
  Command& root();
  const Command& root() const;
  bool hasChildren() const { return !children_.empty(); }
  // Not hidden, not deprecated, not the framework's help command, and
  // runnable or holding an available child.
  bool isAvailable() const;
  bool isHelpCommand() const { return isHelpCommand_; }

  // --- Flags -------------------------------------------------------------
  FlagSet& localFlags() { return localFlags_; }
  FlagSet& persistentFlags() { return persistentFlags_; }
  const FlagSet& localFlags() const { return localFlags_; }
  const FlagSet& persistentFlags() const { return persistentFlags_; }

  // Own flags (local and persistent) first, then the ancestors' persistent
  // flags, nearest ancestor first; nullptr when none has that name.
  Flag* lookupFlag(std::string_view name) const;
  // The same search by one-letter shorthand.
  Flag* lookupShorthand(char letter) const;
  // The flags defined on this command itself, sorted by name.
  std::vector<Flag*> ownFlags() const;
  // Ancestors' persistent flags not shadowed by a nearer one, sorted by name.
  std::vector<Flag*> inheritedFlags() const;
  // Own and inherited flags together, sorted by name.
  std::vector<Flag*> allFlags() const;
  void visitFlags(const std::function<void(Flag&)>& visit) const;
  // How many own and inherited flags the command line set.
  int changedFlagCount() const;

  // --- Streams and context -----------------------------------------------
  // Unset writers are inherited from the parent; the root defaults to the
  // process's standard output and standard error.
  void setOut(std::ostream* out) { out_ = out; }
  void setErr(std::ostream* err) { err_ = err; }
  std::ostream& out() const;
  std::ostream& err() const;

  // --- Version (root) ----------------------------------------------------
  // Non-empty on the root: --version prints versionTemplate with
  // "{{ .Version }}" / "{{.Version}}" replaced (default "<name> version <v>\n").
  std::string version;
  std::string versionTemplate;

  // --- Output ------------------------------------------------------------
  std::string helpText() const;   // the full help of this command
  std::string usageText() const;  // the "Usage:" part onward
  // helpText() on out(). A failed write is not an error here: only the owner of
  // the stream can name its cause, and it checks the stream once the run is done.
  Error printHelp() const;

  // Adds the `help` and `completion` commands to this (root) command unless a
  // child of that name exists; execute() does it before parsing.
  void addDefaultCommands();

  // Runs a whole command line (without the program name) from this root.
  Error execute(const Args& argv);

 private:
  // A child added by name, not built yet; children_[slot] is null until it is.
  struct PendingChild {
    std::string name;
    std::size_t slot;
    CommandFactory build;
    std::optional<bool> available;
  };
  Command& buildChild(std::size_t slot) const;

  Command* parent_ = nullptr;
  mutable std::vector<std::unique_ptr<Command>> children_;
  mutable std::vector<PendingChild> pending_;
  FlagSet localFlags_;
  FlagSet persistentFlags_;
  std::ostream* out_ = nullptr;
  std::ostream* err_ = nullptr;
  bool isHelpCommand_ = false;
  bool defaultsAdded_ = false;
};

// Shell completion scripts for the whole tree below `root`: "bash", "zsh" or
// "fish". The scripts are static: they name every command path and flag.
Result<std::string> completionScript(const Command& root, std::string_view shell);

}  // namespace vl::cmdline
