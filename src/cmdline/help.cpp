// The help and usage texts of a command.
#include <algorithm>

#include <fmt/core.h>

#include "cmdline/command.h"
#include "text/trim.h"

namespace vl::cmdline {
namespace {

bool isZeroDefault(const Flag& flag) {
  const std::string& d = flag.defaultText();
  return d.empty() || d == "false" || d == "0" || d == "0s" || d == "[]";
}

// One help line per flag: "  -n, --name type   usage (default x)" (blanks without a shorthand).
struct FlagLine {
  std::string left;
  std::string usage;
};

FlagLine describe(const Flag& flag) {
  // Both leads are eight characters wide, so long names line up whether or not a shorthand exists.
  const std::string lead = flag.shorthand() ? fmt::format("  -{}, --", flag.shorthand()) : "      --";
  FlagLine line{lead + std::string(flag.name()), std::string(flag.usage())};
  // Bool flags show no type word.
  if (!flag.isBool()) line.left += " " + std::string(flag.typeName());
  if (!isZeroDefault(flag)) {
    // String defaults are quoted; every other type prints its defaultText bare.
    line.usage += flag.type() == FlagType::String ? " (default \"" + flag.defaultText() + "\")"
                                                  : " (default " + flag.defaultText() + ")";
  }
  return line;
}

// Usage text starts three spaces past the widest left part: with lefts of 12 and 20 characters,
// every usage begins at column 23.
std::string formatFlagLines(const std::vector<FlagLine>& lines) {
  std::size_t width = 0;
  for (const FlagLine& line : lines) width = std::max(width, line.left.size());
  std::string out;
  for (const FlagLine& line : lines) {
    out += line.left + std::string(width - line.left.size() + 3, ' ') + line.usage + "\n";
  }
  return out;
}

std::vector<FlagLine> visibleFlagLines(const std::vector<Flag*>& flags) {
  std::vector<FlagLine> lines;
  for (const Flag* flag : flags) {
    if (!flag->hidden()) lines.push_back(describe(*flag));
  }
  return lines;
}

std::string useLine(const Command& cmd) {
  std::string line = cmd.parent() ? fmt::format("{} {}", cmd.parent()->commandPath(), cmd.use) : std::string(cmd.use);
  // " [flags]" is appended unless the use text already mentions it.
  if (line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

// Available sub-commands and the help command, sorted by name.
std::vector<const Command*> listedChildren(const Command& cmd) {
  std::vector<const Command*> listed;
  for (const Command* child : cmd.sortedChildren()) {
    // The help command is listed even when it is not available.
    if (child->isAvailable() || child->isHelpCommand()) listed.push_back(child);
  }
  return listed;
}

std::string commandList(const std::vector<const Command*>& children) {
  // Names are padded to at least 11 columns, one space past the widest name.
  std::size_t width = 11;
  for (const Command* child : children) width = std::max(width, child->name().size());
  std::string out;
  for (const Command* child : children) {
    const std::string_view childName = child->name();
    out += fmt::format("  {}{}{}\n", childName, std::string(width - childName.size() + 1, ' '), child->shortText);
  }
  return out;
}

}  // namespace

std::string Command::usageText() const {
  std::vector<const Command*> children = listedChildren(*this);
  // Only available children count, so a command whose one listed child is help gets no "Available
  // Commands" section.
  bool hasAvailableChildren =
      std::any_of(children.begin(), children.end(), [](const Command* c) { return c->isAvailable(); });
  std::string out = "Usage:\n";
  if (runnable()) out += "  " + useLine(*this) + "\n";
  if (hasAvailableChildren) out += "  " + commandPath() + " [command]\n";
  if (!example.empty()) out += fmt::format("\nExamples:\n{}\n", text::trimTrailingASCIISpace(example));
  if (hasAvailableChildren) out += "\nAvailable Commands:\n" + commandList(children);

  std::vector<FlagLine> own = visibleFlagLines(ownFlags());
  // The -h line, and --version at the root when a version is set, are added as text lines and
  // sorted together with the real flags.
  own.push_back({"  -h, --help", fmt::format("help for {}", name())});
  if (parent() == nullptr && !version.empty())
    own.push_back({"      --version", fmt::format("version for {}", name())});
  // Sorting from "--" onward orders by long name, so a shorthand does not move a line.
  std::sort(own.begin(), own.end(), [](const FlagLine& a, const FlagLine& b) {
    return a.left.substr(a.left.find("--")) < b.left.substr(b.left.find("--"));
  });
  out += "\nFlags:\n" + formatFlagLines(own);
  std::vector<FlagLine> inherited = visibleFlagLines(inheritedFlags());
  if (!inherited.empty()) out += "\nGlobal Flags:\n" + formatFlagLines(inherited);
  if (hasAvailableChildren) {
    out += "\nUse \"" + commandPath() + " [command] --help\" for more information about a command.\n";
  }
  return out;
}

std::string Command::helpText() const {
  // longText is preferred over shortText; when both are blank, only the usage text is returned.
  const std::string_view description = text::trimTrailingASCIISpace(longText.empty() ? shortText : longText);
  return description.empty() ? usageText() : fmt::format("{}\n\n{}", description, usageText());
}

}  // namespace vl::cmdline
