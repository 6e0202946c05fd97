// Static completion scripts: every command path and flag is written into the
// script, so completing never runs the program.
#include <cctype>

#include <fmt/format.h>

#include "cmdline/command.h"
#include "cmdline/replace.h"

namespace vl::cmdline {
namespace {

// What the scripts know of one command.
struct Node {
  // The blank-joined command path; it is the case key in every generated table.
  std::string path;
  // The help command is offered even though isAvailable leaves it out.
  std::vector<const Command*> children;  // offered: available ones and help
  std::vector<const Flag*> local;        // visible flags defined on the command, not inherited
  std::vector<const Flag*> persistent;   // visible flags the command passes to its descendants
  // True only on a root with a version string, matching where the parser accepts --version.
  bool versionFlag = false;
};

void collect(const Command& cmd, std::vector<Node>& nodes) {
  // Pre-order: each node is pushed before its children, and the root is nodes[0].
  Node node{cmd.commandPath(), {}, {}, {}, cmd.parent() == nullptr && !cmd.version.empty()};
  for (const Command* child : cmd.sortedChildren()) {
    if (child->isAvailable() || child->isHelpCommand()) node.children.push_back(child);
  }
  for (const Flag* flag : cmd.ownFlags()) {
    if (flag->hidden()) continue;
    // The flag counts as persistent when the persistent set's lookup returns this very object,
    // compared by pointer rather than by name.
    bool persistent = cmd.persistentFlags().lookup(flag->name()) == flag;
    (persistent ? node.persistent : node.local).push_back(flag);
  }
  nodes.push_back(std::move(node));
  // Every child is visited, offered or not, so hidden and deprecated commands still get paths,
  // flags and _is_command entries.
  for (const Command* child : cmd.sortedChildren()) collect(*child, nodes);
}

// "--name", or "--name=" for a flag that takes a value.
std::vector<std::string> flagWords(const std::vector<const Flag*>& flags) {
  std::vector<std::string> words;
  // A bool flag named quiet gives "--quiet"; a value flag named name gives "--name=". The scripts
  // test that trailing "=" to decide whether a flag takes a value.
  for (const Flag* flag : flags) words.push_back(fmt::format("--{}{}", flag->name(), flag->isBool() ? "" : "="));
  return words;
}

std::vector<std::string> ownFlagWords(const Node& node) {
  std::vector<std::string> words = flagWords(node.local);
  std::vector<std::string> persistent = flagWords(node.persistent);
  words.insert(words.end(), persistent.begin(), persistent.end());
  // --version is listed only among the root's own flags, so it is never passed down to
  // descendants.
  if (node.versionFlag) words.push_back("--version");
  return words;
}

std::vector<std::string> persistentFlagWords(const Node& node) { return flagWords(node.persistent); }

using FlagEntry = std::pair<std::string, std::string>;
// What the scripts offer for a flag's value; empty for nothing.
using FlagInfo = std::string (*)(const Flag&);

// The known values, separated by blanks.
std::string valueWords(const Flag& flag) { return fmt::format("{}", fmt::join(flag.choices(), " ")); }

// Where file names go in the value: "*" for all of it, "<prefix>*" after a prefix.
std::string filePattern(const Flag& flag) {
  const std::optional<std::string>& prefix = flag.fileValuePrefix();
  // An empty prefix gives "*", meaning the whole value is a file name. No prefix gives an empty
  // string, and flagTable leaves that flag out.
  return prefix ? *prefix + "*" : "";
}

// One "<path> --<flag>" key per flag that `info` says something about, and what it says.
std::vector<FlagEntry> flagTable(const Node& node, const std::vector<const Flag*>& flags, FlagInfo info) {
  // Keys look like "prog get --output". A flag for which `info` returns an empty string gets no
  // entry.
  std::vector<FlagEntry> out;
  for (const Flag* flag : flags) {
    std::string said = info(*flag);
    if (!said.empty()) out.emplace_back(fmt::format("{} --{}", node.path, flag->name()), std::move(said));
  }
  return out;
}

template <FlagInfo info>
std::vector<FlagEntry> ownFlagTable(const Node& node) {
  std::vector<FlagEntry> entries = flagTable(node, node.local, info);
  std::vector<FlagEntry> persistent = flagTable(node, node.persistent, info);
  entries.insert(entries.end(), persistent.begin(), persistent.end());
  return entries;
}

template <FlagInfo info>
std::vector<FlagEntry> persistentFlagTable(const Node& node) {
  return flagTable(node, node.persistent, info);
}

std::vector<std::string> childNames(const Node& node) {
  std::vector<std::string> names;
  for (const Command* child : node.children) names.emplace_back(child->name());
  return names;
}

// A POSIX shell single-quoted word.
std::string shellQuote(std::string_view s) { return "'" + replaceAll(std::string(s), "'", "'\\''") + "'"; }

// A fish single-quoted word (backslash and quote are its only escapes there).
std::string fishQuote(std::string_view s) {
  // Backslashes are doubled first, so the backslashes added before quotes are not doubled again:
  // it's becomes 'it\'s'.
  return "'" + replaceAll(replaceAll(std::string(s), "\\", "\\\\"), "'", "\\'") + "'";
}

std::string functionPrefix(std::string_view program) {
  std::string out = "__";
  // Each non-alphanumeric byte becomes '_': a program named my-app gives the prefix "__my_app".
  for (char c : program) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

// One case branch per node whose word list is not empty.
std::string branches(const std::vector<Node>& nodes, std::vector<std::string> (*words)(const Node&),
                     const std::function<std::string(const std::string&, const std::string&)>& branch) {
  std::string out;
  for (const Node& node : nodes) {
    std::vector<std::string> list = words(node);
    // A node with an empty list gets no branch, so the case matches nothing and prints nothing for
    // that path.
    if (!list.empty()) out += branch(node.path, fmt::format("{}", fmt::join(list, " ")));
  }
  return out;
}

// One case branch per flag of a flag table.
std::string flagBranches(const std::vector<Node>& nodes, std::vector<FlagEntry> (*table)(const Node&),
                         const std::function<std::string(const std::string&, const std::string&)>& branch) {
  std::string out;
  for (const Node& node : nodes) {
    // Each table entry becomes one branch keyed by "<path> --<flag>".
    for (const auto& [key, words] : table(node)) out += branch(key, words);
  }
  return out;
}

std::string fillTemplate(std::string body, const std::string& prefix, const std::string& program) {
  // PREFIX is replaced before PROGRAM. The program value passed in is already quoted for the
  // target shell.
  return replaceAll(replaceAll(std::move(body), "PREFIX", prefix), "PROGRAM", program);
}

// The generated tables are read here. _flags lists the flags valid at a path: its own flags,
// --help, and the persistent flags of each ancestor, found by dropping the last word. _complete
// rejoins words that bash split at ':' and replays the typed words to find the command path.
// Depending on whether a flag value, a flag or a command name is being typed, it then offers value
// choices or file names, flag names, or children.
constexpr std::string_view kBashBody = R"SH(PREFIX_flags() {
    local path="$1"
    echo "$(PREFIX_own_flags "$path") --help"
    while [[ "$path" == *' '* ]]; do
        path="${path% *}"
        PREFIX_persistent_flags "$path"
    done
}

# What table $1 (values or files) holds for flag $3 at command path $2 (its
# own flag, else an ancestor's persistent one).
PREFIX_flag_info() {
    local path="$2" info
    info="$(PREFIX_own_$1 "$path $3")"
    while [[ -z "$info" && "$path" == *' '* ]]; do
        path="${path% *}"
        info="$(PREFIX_persistent_$1 "$path $3")"
    done
    echo "$info"
}

# The file names that start with $2, each after $1. zsh's emulation of compgen -f
# globs the whole word being completed instead of $2, so zsh globs $2 itself.
PREFIX_files() {
    if [[ -n "${ZSH_VERSION-}" ]]; then
        setopt localoptions nullglob
        local name
        for name in "$2"*; do printf '%s\n' "$1$name"; done
    else
        compgen -f -P "$1" -- "$2"
    fi
}

PREFIX_takes_value() {
    [[ " $(echo $(PREFIX_flags "$1")) " == *" $2= "* ]]
}

_PREFIX_complete() {
    [[ -n "${ZSH_VERSION-}" ]] && setopt localoptions ksharrays
    # bash splits "file:out" at ":" too; the pieces are put together again, and
    # what bash will not replace (up to the last ":") is cut from the answers.
    local -a parts=()
    local glue=0 colonLead="" word i n
    for ((i = 0; i <= COMP_CWORD; i++)); do
        word="${COMP_WORDS[i]}" n=${#parts[@]}
        if ((n > 1)) && [[ "$word" == ":" ]]; then
            parts[n-1]+=":" glue=1
        elif ((glue)); then
            parts[n-1]+="$word" glue=0
        else
            parts+=("$word")
        fi
    done
    local last=$((${#parts[@]} - 1))
    local cur="${parts[last]}" path=PROGRAM
    [[ "$cur" != "${COMP_WORDS[COMP_CWORD]}" ]] && colonLead="${cur%"${cur##*:}"}"
    local skip=0 positional=0 valueFlag="" prefix=""
    for ((i = 1; i < last; i++)); do
        word="${parts[i]}"
        if ((skip)); then
            skip=0
            [[ "$word" == "=" ]] && skip=1
            continue
        fi
        case "$word" in
            =) skip=1 ;;
            --) positional=1 ;;
            --*=*) ;;
            --*)
                PREFIX_takes_value "$path" "$word" && skip=1 && valueFlag="$word" ;;
            -*) ;;
            *)
                if ((!positional)) && PREFIX_is_command "$path $word"; then
                    path="$path $word"
                else
                    positional=1
                fi ;;
        esac
    done
    # bash splits "--flag=va" at "=" (the value is completed after it); zsh does not.
    [[ "$cur" == "=" ]] && ((skip)) && cur=""
    if [[ "$cur" == --*=* ]] && PREFIX_takes_value "$path" "${cur%%=*}"; then
        skip=1 valueFlag="${cur%%=*}" prefix="${cur%%=*}=" cur="${cur#*=}"
    fi
    local candidates="" files=""
    if ((skip)); then
        candidates="$(PREFIX_flag_info values "$path" "$valueFlag")"
        files="$(PREFIX_flag_info files "$path" "$valueFlag")"
    elif [[ "$cur" == -* ]]; then
        for word in $(PREFIX_flags "$path"); do candidates+=" ${word%=}"; done
    elif ((!positional)); then
        candidates="$(PREFIX_children "$path")"
    fi
    local fileLead="${files%\*}"
    if [[ -n "$files" && "$cur" == "$fileLead"* ]]; then
        COMPREPLY=()
        while IFS= read -r word; do
            COMPREPLY+=("${word#"$colonLead"}")
        done < <(PREFIX_files "$prefix$fileLead" "${cur#"$fileLead"}")
    else
        COMPREPLY=($(compgen -P "$prefix" -W "$candidates" -- "$cur"))
    fi
}

complete -F _PREFIX_complete PROGRAM
)SH";

std::string bashScript(const std::vector<Node>& nodes, const std::string& program) {
  const std::string p = functionPrefix(program);
  // A case branch that echoes the blank-joined words for one key, with both sides shell-quoted.
  auto branch = [](const std::string& path, const std::string& words) {
    return "        " + shellQuote(path) + ") echo " + shellQuote(words) + " ;;\n";
  };
  std::string paths;
  // The _is_command pattern joins every path with "|", as in 'prog'|'prog get'.
  for (const Node& node : nodes) paths += (paths.empty() ? "" : "|") + shellQuote(node.path);
  auto caseFunction = [&](std::string_view name, std::string cases) {
    // Each table becomes a function named prefix plus suffix, whose case statement is keyed on its
    // first argument.
    return p + std::string(name) + "() {\n    case \"$1\" in\n" + cases + "    esac\n}\n\n";
  };
  return "# bash completion for " + program + "\n\n" + caseFunction("_children", branches(nodes, childNames, branch)) +
         caseFunction("_is_command", "        " + paths + ") return 0 ;;\n        *) return 1 ;;\n") +
         "# Flags that take a value end in '='.\n" + caseFunction("_own_flags", branches(nodes, ownFlagWords, branch)) +
         caseFunction("_persistent_flags", branches(nodes, persistentFlagWords, branch)) +
         "# The known values of a flag, by \"<command path> --<flag>\".\n" +
         caseFunction("_own_values", flagBranches(nodes, ownFlagTable<valueWords>, branch)) +
         caseFunction("_persistent_values", flagBranches(nodes, persistentFlagTable<valueWords>, branch)) +
         "# Where a flag's value is a file name: \"*\" all of it, \"<prefix>*\" after a prefix.\n" +
         caseFunction("_own_files", flagBranches(nodes, ownFlagTable<filePattern>, branch)) +
         caseFunction("_persistent_files", flagBranches(nodes, persistentFlagTable<filePattern>, branch)) +
         fillTemplate(std::string(kBashBody), p, shellQuote(program));
}

// Autoloaded from fpath, the file is the body of the completion function, and its
// first run is the first Tab: the registration above takes effect from the second
// one, so this run completes too. Sourced, the file runs outside any completion.
constexpr std::string_view kZshFirstTab = R"SH(
if (( ${+compstate} )); then
    _bash_complete -F _PREFIX_complete
fi
)SH";

std::string zshScript(const std::vector<Node>& nodes, const std::string& program) {
  // bashcompinit gives zsh the complete and compgen builtins that the bash body uses; the
  // first-tab snippet is appended after it.
  return "#compdef " + program + "\n\n# zsh runs the bash completion through its bash emulation.\n" +
         "autoload -U +X bashcompinit && bashcompinit\n\n" + bashScript(nodes, program) +
         fillTemplate(std::string(kZshFirstTab), functionPrefix(program), shellQuote(program));
}

// _path replays the typed words the way the bash body does. If a positional argument was seen it
// appends " *", which _at uses to stop offering children. _in and _under strip that mark before
// comparing.
constexpr std::string_view kFishBody = R"SH(function PREFIX_flags
    set -l path $argv[1]
    string split ' ' -- (PREFIX_own_flags $path) --help
    while string match -q '* *' -- $path
        set path (string replace -r ' [^ ]*$' '' -- $path)
        string split ' ' -- (PREFIX_persistent_flags $path)
    end
end

# The command path that the words typed so far lead to; " *" is appended
# once a positional argument was given.
function PREFIX_path
    set -l words (commandline -opc)
    set -l path PROGRAM
    set -l skip 0
    set -l positional 0
    for word in $words[2..-1]
        if test $skip = 1
            set skip 0
            continue
        end
        switch $word
            case '--'
                set positional 1
            case '--*=*'
            case '--*'
                if contains -- "$word=" (PREFIX_flags $path)
                    set skip 1
                end
            case '-*'
            case '*'
                if test $positional = 0; and PREFIX_is_command "$path $word"
                    set path "$path $word"
                else
                    set positional 1
                end
        end
    end
    if test $positional = 1
        echo "$path *"
    else
        echo $path
    end
end

# True at exactly this command (where its sub-commands are offered).
function PREFIX_at
    test (PREFIX_path) = "$argv[1]"
end

# True at this command, positional arguments or not.
function PREFIX_in
    test (string replace -r ' \*$' '' -- (PREFIX_path)) = "$argv[1]"
end

# True at this command or below it.
function PREFIX_under
    set -l path (string replace -r ' \*$' '' -- (PREFIX_path))
    test "$path" = "$argv[1]"; or string match -q -- "$argv[1] *" "$path"
end

# File names after the prefix $argv[1] of the value being typed, the prefix kept.
function PREFIX_prefixed_files
    set -l value (string replace -r -- '^--[^=]*=' '' (commandline -ct))
    string match -q -- "$argv[1]*" "$value"; or return
    __fish_complete_path (string sub -s (math (string length -- $argv[1]) + 1) -- "$value") | string replace -r -- '^' "$argv[1]"
end

complete -c PROGRAM -f
complete -c PROGRAM -l help -d 'Show help'
)SH";

// What a flag's value is completed with: file names (-r -F), else its known values
// or nothing, never file names (-x: fish offers files after any other -r flag).
std::string fishValueArgs(const std::string& p, const Flag& flag) {
  std::string values = valueWords(flag);
  const std::optional<std::string>& filePrefix = flag.fileValuePrefix();
  // An empty prefix means the whole value is a file name, so fish's own file completion is used.
  if (filePrefix && filePrefix->empty()) return " -r -F";
  // Prefixed file names are added to the choices as a command substitution, so they join any known
  // values.
  if (filePrefix) values += (values.empty() ? "(" : " (") + p + "_prefixed_files " + fishQuote(*filePrefix) + ")";
  // -x makes the flag require a value and turns off fish's file completion; with no choices,
  // nothing is offered for the value.
  return values.empty() ? " -x" : " -x -a " + fishQuote(values);
}

// A flag that takes a value offers what fishValueArgs says, and nothing else, there.
std::string fishFlagLine(const std::string& program, const std::string& p, const std::string& condition,
                         const Flag& flag) {
  // Bool flags get no value arguments; every flag line carries its usage text as the description.
  return "complete -c " + fishQuote(program) + " -n " + fishQuote(condition) + " -l " + fishQuote(flag.name()) +
         (flag.isBool() ? "" : fishValueArgs(p, flag)) + " -d " + fishQuote(flag.usage()) + "\n";
}

std::string fishCompletions(const Node& node, const std::string& p, const std::string& program) {
  std::string s;
  const std::string at = p + "_at " + fishQuote(node.path);
  // Children are offered only exactly at this command, before any positional argument.
  for (const Command* child : node.children) {
    s += "complete -c " + fishQuote(program) + " -n " + fishQuote(at) + " -a " + fishQuote(child->name()) + " -d " +
         fishQuote(child->shortText) + "\n";
  }
  // Local flags apply at this command, with or without positional arguments; persistent flags also
  // apply anywhere below it.
  for (const Flag* flag : node.local) s += fishFlagLine(program, p, p + "_in " + fishQuote(node.path), *flag);
  for (const Flag* flag : node.persistent) {
    s += fishFlagLine(program, p, p + "_under " + fishQuote(node.path), *flag);
  }
  if (node.versionFlag) {
    s += "complete -c " + fishQuote(program) + " -n " + fishQuote(p + "_in " + fishQuote(node.path)) +
         " -l version -d 'Show the version'\n";
  }
  return s;
}

std::string fishScript(const std::vector<Node>& nodes, const std::string& program) {
  const std::string p = functionPrefix(program);
  auto branch = [](const std::string& path, const std::string& words) {
    return "        case " + fishQuote(path) + "\n            echo " + fishQuote(words) + "\n";
  };
  std::string paths;
  // All paths become the patterns of one case, so _is_command returns 0 for any of them; an
  // unknown path matches no case.
  for (const Node& node : nodes) paths += " " + fishQuote(node.path);
  auto switchFunction = [&](std::string_view name, std::string cases) {
    return "function " + p + std::string(name) + "\n    switch $argv[1]\n" + cases + "    end\nend\n\n";
  };
  std::string s = "# fish completion for " + program + "\n\n" +
                  switchFunction("_is_command", "        case" + paths + "\n            return 0\n") +
                  "# Flags that take a value end in '='.\n" +
                  switchFunction("_own_flags", branches(nodes, ownFlagWords, branch)) +
                  switchFunction("_persistent_flags", branches(nodes, persistentFlagWords, branch)) +
                  fillTemplate(std::string(kFishBody), p, fishQuote(program));
  // The complete lines come after the body; they call its functions only when a completion runs.
  for (const Node& node : nodes) s += fishCompletions(node, p, program);
  return s;
}

}  // namespace

Result<std::string> completionScript(const Command& root, std::string_view shell) {
  std::vector<Node> nodes;
  // The tree is walked once, and each shell's script is built from the same node list.
  collect(root, nodes);
  // The program name is the root's name, the first word of its use.
  const std::string program(root.name());
  if (shell == "bash") return bashScript(nodes, program);
  if (shell == "zsh") return zshScript(nodes, program);
  if (shell == "fish") return fishScript(nodes, program);
  // Any other shell name is an error that quotes it, as in: unsupported shell "tcsh": choose bash,
  // zsh or fish.
  return Error::make("unsupported shell " + fmt::format("\"{}\"", shell) + ": choose bash, zsh or fish");
}

}  // namespace vl::cmdline
