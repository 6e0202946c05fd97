/*
 * Reads a command line against a tree of commands, then checks and runs the command it names.
 * Parser walks the words once: words that name children move it down the tree, and flags are set
 * on the command reached so far. execute() takes the Parsed result and reports an error, prints
 * help or the version, or hands off to runChecked. Children added by name are built only when
 * findChild, children(), sortedChildren or availableChildNames needs them, which is why const
 * accessors change the mutable children_ and pending_ vectors. Each failure is reported once, on
 * the chosen command's error stream.
 */
#include "cmdline/command.h"

#include <algorithm>
#include <iostream>
#include <set>

#include <fmt/format.h>

#include "cmdline/replace.h"
#include "cmdline/usage_error.h"
#include "text/case.h"
#include "text/quote.h"
#include "text/utf8.h"

namespace vl::cmdline {
namespace {

// Comparator for the stable sorts of flags: flags with equal names keep their prior order, so in
// ownFlags a local flag stays ahead of a persistent one of the same name.
bool byName(const Flag* a, const Flag* b) { return a->name() < b->name(); }

// A single byte taken as a rune, quoted in single quotes: 'x', '\'', '\x01', 'Ã'.
std::string quoteByteAsRune(unsigned char c) {
  std::string utf8;
  // The byte becomes the character of the same value before quoting, so a byte above 0x7F is shown
  // as that character, as the example 'Ã' above shows.
  text::appendRune(utf8, c);
  std::string inner = text::quote(utf8);
  // text::quote returns a double-quoted string; dropping its first and last characters leaves only
  // the escaped body.
  inner = inner.substr(1, inner.size() - 2);
  // Inside single quotes a double quote needs no backslash but a single quote does, so the two
  // escapes are swapped here.
  if (inner == "\\\"") inner = "\"";
  if (inner == "'") inner = "\\'";
  return "'" + inner + "'";
}

// Levenshtein distance, ignoring ASCII case.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // A single row of the dynamic-programming table: after the outer pass for i, row[j] is the
  // distance between the first i letters of a and the first j letters of b.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // diagonal keeps the previous row's value at j-1, saved before that cell is overwritten;
    // `above` carries it forward to the next column.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      std::size_t cost = text::asciiLower(a[i - 1]) == text::asciiLower(b[j - 1]) ? 0 : 1;
      // Deletion, insertion or substitution, whichever is cheapest; for example "gte" against
      // "get" gives 2, since two letters differ in place.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool hasPrefixIgnoringCase(std::string_view s, std::string_view prefix) {
  if (prefix.size() > s.size()) return false;
  // A zero distance on the leading slice means an exact case-insensitive match, so "ST" is a
  // prefix of "status".
  return editDistance(s.substr(0, prefix.size()), prefix) == 0;
}

std::string suggestionsFor(const Command& cmd, std::string_view typed) {
  std::string out;
  // sortedChildren builds every pending child. isAvailable then drops hidden, deprecated and help
  // children, so they are never suggested.
  for (const Command* child : cmd.sortedChildren()) {
    if (!child->isAvailable()) continue;
    // A child counts as close when it is within two edits, or when it begins with the typed text.
    // For example, "stat" suggests "status" through the prefix test.
    if (editDistance(typed, child->name()) <= 2 || hasPrefixIgnoringCase(child->name(), typed)) {
      out += fmt::format("\t{}\n", child->name());
    }
  }
  // When nothing matches, the error message gets no suggestion block at all.
  return out.empty() ? out : "\n\nDid you mean this?\n" + out;
}

// The outcome of reading a command line.
struct Parsed {
  // The deepest command named so far. It starts at the root, and it is the command whose flags and
  // usage apply.
  Command* command;
  Args positionals;
  bool help = false;
  bool version = false;
  bool versionGiven = false;  // also as --version=false
  Error error;
  // Makes reportError print the short "Run ... --help" hint in place of the full usage text.
  bool unknownCommand = false;
};

class Parser {
 public:
  // Only a reference to argv is kept, so argv must outlive run().
  Parser(Command& start, const Args& argv) : argv_(argv) { parsed_.command = &start; }

  Parsed run() {
    bool flagsEnded = false;
    // The loop ends at the first error. i_ is a member so that a flag handler can take the next
    // word as its value by advancing it.
    for (i_ = 0; i_ < argv_.size() && !parsed_.error; ++i_) {
      const std::string& word = argv_[i_];
      // A lone "-", any one-letter word and every word after "--" are never treated as flags.
      if (flagsEnded || word.size() < 2 || word[0] != '-') {
        // After "--" a word can no longer name a sub-command; it always becomes a positional
        // argument.
        takeWord(word, !flagsEnded);
      } else if (word == "--") {
        flagsEnded = true;
      } else if (word[1] == '-') {
        parsed_.error = longFlag(word);
      } else {
        parsed_.error = shortFlags(word);
      }
    }
    return std::move(parsed_);
  }

 private:
  void takeWord(const std::string& word, bool mayNameCommand) {
    Command& cmd = *parsed_.command;
    // Only words that come before the first positional argument may name a child. After that, a
    // child's name is just another argument.
    if (mayNameCommand && parsed_.positionals.empty()) {
      if (Command* child = cmd.findChild(word)) {
        // --version belongs to the root alone: it is unknown once a sub-command is named.
        if (parsed_.versionGiven) parsed_.error = unknownFlagError("--version");
        parsed_.command = child;
        return;
      }
      // Only a root that has children rejects unknown words. A leaf, or a command below the root,
      // takes them as its first positional argument.
      if (cmd.parent() == nullptr && cmd.hasChildren()) {
        parsed_.unknownCommand = true;
        parsed_.error = usageError(fmt::format("unknown command {} for {}{}", text::quote(word),
                                               text::quote(cmd.commandPath()), suggestionsFor(cmd, word)));
        return;
      }
    }
    parsed_.positionals.push_back(word);
  }

  Error longFlag(const std::string& word) {
    std::string_view body = std::string_view(word).substr(2);
    std::size_t equals = body.find('=');
    std::string name(body.substr(0, equals));
    // Rejects an empty name, as in "--=v", and a third leading dash, as in "---x".
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return Error::make("bad flag syntax: " + word);
    }
    std::optional<std::string> inlineValue;
    if (equals != std::string_view::npos) inlineValue = std::string(body.substr(equals + 1));

    Command& cmd = *parsed_.command;
    // --help is handled before flag lookup, on every command, and never reaches the command's own
    // flags.
    if (name == "help") return builtinBool(name, inlineValue, parsed_.help);
    // --version is built in only on a root with a version string. Anywhere else it goes through
    // the ordinary lookup and, when undeclared, is an unknown flag.
    if (name == "version" && cmd.parent() == nullptr && !cmd.version.empty()) {
      parsed_.versionGiven = true;
      return builtinBool(name, inlineValue, parsed_.version);
    }
    Flag* flag = cmd.lookupFlag(name);
    if (flag == nullptr) return unknownFlagError("--" + name);
    std::string value;
    if (inlineValue) {
      value = *inlineValue;
    } else if (flag->isBool()) {
      value = "true";
    } else if (i_ + 1 < argv_.size()) {
      // The next word is taken even when it starts with '-': "--name -x" sets name to "-x".
      value = argv_[++i_];
    } else {
      return usageError("flag needs an argument: " + word);
    }
    // invalidArgument passes a null error straight through, so a successful set() returns success.
    return invalidArgument(value, name, flag->set(value));
  }

  static Error builtinBool(const std::string& name, const std::optional<std::string>& value, bool& target) {
    // With no value the built-in is switched on; "--help=false" leaves it off, and text that
    // parseBoolText rejects becomes an invalid-argument error.
    Result<bool> on = value ? parseBoolText(*value) : Result<bool>(true);
    if (!on) return invalidArgument(*value, name, on.error());
    target = *on;
    return Error();
  }

  static Error invalidArgument(const std::string& value, std::string_view name, Error err) {
    // A null error means set() succeeded and is returned unchanged. Otherwise the message names
    // the quoted value and the flag, and the original error is passed along.
    if (!err) return err;
    return usageError(fmt::format("invalid argument {} for {} flag: {}", text::quote(value),
                                  text::quote(fmt::format("--{}", name)), err.message()),
                      err);
  }

  // One-letter flags: -h (help) and the shorthands flags declare. Booleans may be
  // grouped (-hq); a flag with a value takes the rest of the word or the next word.
  Error shortFlags(const std::string& word) {
    for (std::size_t j = 1; j < word.size(); ++j) {
      // 'h' is checked before the command's shorthands, so it means help even inside a group:
      // "-hq" sets help and then q.
      if (word[j] == 'h') {
        parsed_.help = true;
        continue;
      }
      Flag* flag = parsed_.command->lookupShorthand(word[j]);
      if (flag == nullptr) {
        return usageError(fmt::format("unknown shorthand flag: {} in -{}",
                                      quoteByteAsRune(static_cast<unsigned char>(word[j])), word.substr(j)));
      }
      std::string_view rest = std::string_view(word).substr(j + 1);
      // A bool shorthand is set to true and the scan moves on to the next letter. Only "=value"
      // right after it gives it an explicit value.
      if (flag->isBool() && !rest.starts_with('=')) {
        if (Error err = invalidArgument("true", flag->name(), flag->set("true"))) return err;
        continue;
      }
      if (rest.starts_with('=')) rest.remove_prefix(1);
      std::string value(rest);
      // The rest is empty either for "-n" at the end of the word or for "-n=". Only the first form
      // takes the next word; "-n=" sets an empty value.
      if (value.empty() && j + 1 == word.size()) {
        if (i_ + 1 >= argv_.size()) {
          return usageError(fmt::format("flag needs an argument: '{}' in -{}", word[j], word.substr(j)));
        }
        value = argv_[++i_];
      }
      // A value flag ends the word: "-nfoo" sets n to "foo", and the letters after n are never
      // read as flags.
      return invalidArgument(value, flag->name(), flag->set(value));
    }
    return Error();
  }

  const Args& argv_;
  // The position in argv_, shared by run() and the flag handlers that consume a following word.
  std::size_t i_ = 0;
  Parsed parsed_;
};

std::string versionText(const Command& root) {
  // With the default template, a root named prog prints "prog version ", then its version string
  // and a newline.
  std::string tmpl = root.versionTemplate.empty() ? "{{.Name}} version {{.Version}}\n" : root.versionTemplate;
  // Both the spaced and the unspaced spellings of each field are replaced, Version before Name.
  for (std::string_view field : {"{{ .Version }}", "{{.Version}}"}) tmpl = replaceAll(tmpl, field, root.version);
  for (std::string_view field : {"{{ .Name }}", "{{.Name}}"}) tmpl = replaceAll(tmpl, field, root.name());
  return tmpl;
}

Error checkRequiredFlags(const Command& cmd) {
  std::vector<std::string> missing;
  // allFlags includes inherited flags, so a required persistent flag of an ancestor is enforced
  // here as well. Missing names come out in name order, as in: required flag(s) "a", "b" not set.
  for (const Flag* flag : cmd.allFlags()) {
    if (flag->required() && !flag->changed()) missing.emplace_back(flag->name());
  }
  if (missing.empty()) return Error();
  return usageError(fmt::format("required flag(s) \"{}\" not set", fmt::join(missing, "\", \"")));
}

const RunFunc* nearestPreRun(const Command& cmd) {
  // The nearest pre-run wins. The command's own, or failing that its closest ancestor's, is run,
  // and the ones above it are not.
  for (const Command* c = &cmd; c; c = c->parent()) {
    if (c->persistentPreRun) return &c->persistentPreRun;
  }
  return nullptr;
}

// Steps 4 to 7 of the run order.
Error runChecked(Command& cmd, const Args& args) {
  // The argument rule runs before the pre-run, and the required-flag check runs after it. Any step
  // that fails stops the run before the run function.
  if (cmd.args) {
    if (Error err = cmd.args->check(args)) return err;
  }
  if (const RunFunc* preRun = nearestPreRun(cmd)) {
    if (Error err = (*preRun)(cmd, args)) return err;
  }
  if (Error err = checkRequiredFlags(cmd)) return err;
  return cmd.run(cmd, args);
}

// The report goes out in one piece: the error writer may be unbuffered, and a
// reader of a shared stream then sees it whole. A message may carry text from
// outside (an answer, a file): its controls are shown escaped, so that it cannot
// drive the terminal, while the line breaks of messages and hints stay.
void reportError(const Command& cmd, const Error& err, bool unknownCommand) {
  // Only the message is escaped; the usage text added below is written as it stands.
  std::string report = fmt::format("Error: {}\n", text::escapeControls(err.message(), text::LineBreaks::kept));
  if (unknownCommand) {
    report += fmt::format("Run '{} --help' for usage.\n", cmd.commandPath());
  } else if (!cmd.silenceUsage && !cmd.root().silenceUsage) {
    report += cmd.usageText();
  }
  std::ostream& out = cmd.err();
  // The whole report goes out in one write, followed by a single flush.
  out << report;
  out.flush();
}

Command* findByPath(Command& root, const Args& names) {
  // An empty name list returns the root itself, so a bare "help" prints the root's help.
  Command* cmd = &root;
  for (const std::string& name : names) {
    cmd = cmd->findChild(name);
    if (cmd == nullptr) return nullptr;
  }
  return cmd;
}

std::unique_ptr<Command> newHelpCommand(Command& root) {
  auto help = std::make_unique<Command>("help [command]", "Help about any command");
  help->longText = fmt::format(
      "Help provides help for any command in the application.\nSimply type {} help [path to command] for full details.",
      root.name());
  help->run = [](Command& self, const Args& args) -> Error {
    Command* target = findByPath(self.root(), args);
    if (target == nullptr) {
      // The typed path is joined by blanks and quoted, as in: unknown help topic "foo bar".
      return Error::make("unknown help topic " + text::quote(fmt::format("{}", fmt::join(args, " "))));
    }
    self.out() << target->helpText();
    self.out().flush();
    return Error();
  };
  return help;
}

std::unique_ptr<Command> newCompletionCommand(Command& root) {
  auto completion = std::make_unique<Command>("completion [bash|zsh|fish]",
                                              "Generate the autocompletion script for the specified shell");
  // A view into root.use, read only while the texts below are formatted.
  const std::string_view name = root.name();
  completion->longText = fmt::format(
      "Generate the autocompletion script for {0} for the specified shell.\n\n"
      "To load completions in the current shell session:\n\n"
      "  bash:  source <({0} completion bash)\n"
      "  zsh:   source <({0} completion zsh)\n"
      "  fish:  {0} completion fish | source\n\n"
      "To load them for every new session, save the output in your shell's completion directory.",
      name);
  completion->example = fmt::format("  {0} completion bash > ~/.local/share/bash-completion/completions/{0}", name);
  completion->run = [](Command& self, const Args& args) -> Error {
    // With no shell named, the completion command prints its own help and succeeds.
    if (args.empty()) return self.printHelp();
    Result<std::string> script = completionScript(self.root(), args[0]);
    // An unsupported shell comes back as an error, which execute then reports.
    if (!script) return script.error();
    self.out() << *script;
    self.out().flush();
    return Error();
  };
  return completion;
}

}  // namespace

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  // The search resumes past each inserted replacement, so a replacement that contains `from` is
  // not scanned again: replacing "a" with "aa" in "a" gives "aa".
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
    s.replace(at, from.size(), to);
  }
  return s;
}

Error ArgRule::check(const Args& args) const {
  auto received = static_cast<int>(args.size());
  // The count must lie within [min_, max_]. For example, exactly(2) given 3 arguments fails with
  // "accepts 2 arg(s), received 3".
  if (received >= min_ && received <= max_) return Error();
  if (min_ != max_) return Error::make(fmt::format("accepts at most {} arg(s), received {}", max_, received));
  return Error::make(fmt::format("accepts {} arg(s), received {}", max_, received));
}

Annotations::const_iterator Annotations::lowerBound(std::string_view key) const {
  // entries_ is kept sorted by key, so a binary search finds the first entry whose key is not less
  // than `key`.
  return std::lower_bound(entries_.begin(), entries_.end(), key,
                          [](const Entry& entry, std::string_view k) { return entry.first < k; });
}

std::string& Annotations::operator[](std::string key) {
  // Inserting at the lower bound keeps the sort order: with keys a and c, a new b goes between
  // them. A returned reference lasts only until the next insertion.
  const const_iterator at = lowerBound(key);
  const auto index = at - begin();
  if (at != end() && at->first == key) return entries_[index].second;
  if (entries_.empty()) entries_.reserve(4);  // one allocation for the usual few
  return entries_.emplace(entries_.begin() + index, std::move(key), std::string())->second;
}

Annotations::const_iterator Annotations::find(std::string_view key) const {
  const const_iterator at = lowerBound(key);
  return at != end() && at->first == key ? at : end();
}

Command::Command(std::string useText, std::string shortDescription)
    : use(std::move(useText)), shortText(std::move(shortDescription)) {}

Command::~Command() = default;

// The text before the first blank. A use with no blank makes find return npos, and then the whole
// use is the name.
std::string_view Command::name() const { return std::string_view(use).substr(0, use.find(' ')); }

std::string Command::commandPath() const {
  if (!parent_) return std::string(name());
  // Recurses to the root, then appends one name per level, giving for example "prog group leaf".
  return parent_->commandPath().append(" ").append(name());
}

Command& Command::addCommand(std::unique_ptr<Command> child) {
  // The parent is set before the child is stored. The returned reference stays valid as children_
  // grows, because each child lives behind a unique_ptr.
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

void Command::addLazyCommand(std::string childName, CommandFactory build, std::optional<bool> available) {
  // The pending entry records the index of a null slot reserved at the end, so the built child
  // later lands in its registration position.
  pending_.push_back({std::move(childName), children_.size(), std::move(build), available});
  children_.emplace_back();
}

// Building a child changes what the tree holds, not what it means: the const
// accessors may do it.
Command& Command::buildChild(std::size_t slot) const {
  // There must be a pending entry for `slot`. It is erased once built, so each factory runs at
  // most once.
  const auto pending =
      std::find_if(pending_.begin(), pending_.end(), [slot](const PendingChild& p) { return p.slot == slot; });
  std::unique_ptr<Command> child = pending->build();
  pending_.erase(pending);
  // const_cast is needed because the const accessors build children; `this` is the object that
  // owns the child.
  child->parent_ = const_cast<Command*>(this);
  children_[slot] = std::move(child);
  return *children_[slot];
}

const std::vector<std::unique_ptr<Command>>& Command::children() const {
  while (!pending_.empty()) buildChild(pending_.front().slot);
  return children_;
}

std::vector<std::string> Command::availableChildNames() const {
  std::vector<std::string> names;
  for (std::size_t slot = 0; slot < children_.size(); ++slot) {
    const auto pending =
        std::find_if(pending_.begin(), pending_.end(), [slot](const PendingChild& p) { return p.slot == slot; });
    // A pending child with a declared availability is answered from that value without being
    // built; every other child is built and asked.
    if (pending != pending_.end() && pending->available) {
      if (*pending->available) names.emplace_back(pending->name);
      continue;
    }
    const Command& child = children_[slot] ? *children_[slot] : buildChild(slot);
    if (child.isAvailable()) names.emplace_back(child.name());
  }
  return names;
}

// Every child gets built. stable_sort keeps children with equal names in registration order.
std::vector<Command*> Command::sortedChildren() const {
  std::vector<Command*> sorted;
  for (const auto& child : children()) sorted.push_back(child.get());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Command* a, const Command* b) { return a->name() < b->name(); });
  return sorted;
}

Command* Command::findChild(std::string_view childName) const {
  // Built children are searched first, skipping the null slots of unbuilt ones. Then a pending
  // entry of that name is built, and only that one.
  for (const auto& child : children_) {
    if (child && child->name() == childName) return child.get();
  }
  for (const PendingChild& pending : pending_) {
    if (pending.name == childName) return &buildChild(pending.slot);
  }
  return nullptr;
}

Command& Command::root() { return parent_ ? parent_->root() : *this; }
const Command& Command::root() const { return parent_ ? parent_->root() : *this; }

// Hidden, deprecated and help commands are never available. A non-runnable group is available only
// through an available child, which builds all of its children.
bool Command::isAvailable() const {
  if (hidden || !deprecated.empty() || isHelpCommand_) return false;
  if (runnable()) return true;
  const auto& all = children();
  return std::any_of(all.begin(), all.end(), [](const auto& child) { return child->isAvailable(); });
}

Flag* Command::lookupFlag(std::string_view flagName) const {
  // Local flags win. The loop's first pass covers this command's own persistent flags, and later
  // passes cover each ancestor's, nearest first.
  if (Flag* own = localFlags_.lookup(flagName)) return own;
  for (const Command* c = this; c; c = c->parent_) {
    if (Flag* flag = c->persistentFlags_.lookup(flagName)) return flag;
  }
  return nullptr;
}

Flag* Command::lookupShorthand(char letter) const {
  if (Flag* own = localFlags_.lookupShorthand(letter)) return own;
  for (const Command* c = this; c; c = c->parent_) {
    if (Flag* flag = c->persistentFlags_.lookupShorthand(letter)) return flag;
  }
  return nullptr;
}

std::vector<Flag*> Command::ownFlags() const {
  std::vector<Flag*> flags;
  // Local flags come first, then persistent ones; the stable sort keeps that order between equal
  // names.
  for (const FlagSet* set : {&localFlags_, &persistentFlags_}) {
    for (const auto& flag : set->all()) flags.push_back(flag.get());
  }
  std::stable_sort(flags.begin(), flags.end(), byName);
  return flags;
}

std::vector<Flag*> Command::inheritedFlags() const {
  // Seeded with the command's own names, so an own flag hides an ancestor's. Walking nearest first
  // lets a closer ancestor hide a farther one.
  std::set<std::string_view> seen;
  for (const Flag* flag : ownFlags()) seen.insert(flag->name());
  std::vector<Flag*> flags;
  for (const Command* c = parent_; c; c = c->parent_) {
    for (const auto& flag : c->persistentFlags_.all()) {
      if (seen.insert(flag->name()).second) flags.push_back(flag.get());
    }
  }
  std::stable_sort(flags.begin(), flags.end(), byName);
  return flags;
}

std::vector<Flag*> Command::allFlags() const {
  // Own and inherited flags never share a name, because inheritedFlags filters them, and the
  // merged list is re-sorted by name.
  std::vector<Flag*> flags = ownFlags();
  std::vector<Flag*> inherited = inheritedFlags();
  flags.insert(flags.end(), inherited.begin(), inherited.end());
  std::stable_sort(flags.begin(), flags.end(), byName);
  return flags;
}

void Command::visitFlags(const std::function<void(Flag&)>& visit) const {
  for (Flag* flag : allFlags()) visit(*flag);
}

int Command::changedFlagCount() const {
  std::vector<Flag*> flags = allFlags();
  return static_cast<int>(std::count_if(flags.begin(), flags.end(), [](const Flag* f) { return f->changed(); }));
}

std::ostream& Command::out() const {
  // An unset writer falls back to the parent's, and finally to std::cout at the root; err() does
  // the same with std::cerr.
  if (out_) return *out_;
  return parent_ ? parent_->out() : std::cout;
}

std::ostream& Command::err() const {
  if (err_) return *err_;
  return parent_ ? parent_->err() : std::cerr;
}

Error Command::printHelp() const {
  std::ostream& stream = out();
  stream << helpText();
  stream.flush();
  return Error();
}

void Command::addDefaultCommands() {
  // Repeated execute() calls add the defaults only once. The findChild checks keep a user's own
  // help or completion command.
  if (defaultsAdded_) return;
  defaultsAdded_ = true;
  // The factory captures this root, so the root must outlive the point where the child is built.
  if (!findChild("completion")) addLazyCommand("completion", [this] { return newCompletionCommand(*this); });
  if (!findChild("help")) {
    addLazyCommand("help", [this] {
      std::unique_ptr<Command> help = newHelpCommand(*this);
      // Marking the command keeps it out of isAvailable, while completion still offers it through
      // isHelpCommand.
      help->isHelpCommand_ = true;
      return help;
    });
  }
}

Error Command::execute(const Args& argv) {
  // Only the root adds the defaults, so running a sub-command directly gets no help or completion
  // children.
  if (parent_ == nullptr) addDefaultCommands();
  Parsed parsed = Parser(*this, argv).run();
  Command& cmd = *parsed.command;
  if (parsed.error) {
    // Parse errors are reported on the deepest command reached, so the usage shown is that
    // command's.
    reportError(cmd, parsed.error, parsed.unknownCommand);
    return parsed.error;
  }
  // Help comes before version, so "--help --version" prints the help.
  if (parsed.help) return cmd.printHelp();
  if (parsed.version) {
    cmd.out() << versionText(root());
    cmd.out().flush();
    return Error();
  }
  // A command with no run function prints its help and succeeds, without checking arguments or
  // running any pre-run.
  if (!cmd.runnable()) return cmd.printHelp();
  Error err = runChecked(cmd, parsed.positionals);
  // Failures from the checks or the run are reported with the usage text; the unknown-command hint
  // is never used here.
  if (err) reportError(cmd, err, false);
  return err;
}

}  // namespace vl::cmdline
