/*
 * Turns a flat table of command rows into a command tree. Each one-word row is registered on the
 * root lazily, and when it is built it gains as children the rows whose paths begin with its word
 * and a space, sorted by path. A row without a constructor becomes a read-only group whose
 * description lists its children's leaf names.
 */
#include "cli/command_rows.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "cli/group.h"

namespace vl::cli {
namespace {

// The rows below `parent` ("credits trend" below "credits"), in name order.
std::vector<const CommandRow*> rowsBelow(std::string_view parent, std::span<const CommandRow> rows) {
  std::vector<const CommandRow*> below;
  for (const CommandRow& row : rows) {
    // The space check keeps "credit" from matching "credits trend"; with the parent "credits",
    // path[7] of "credits trend" is a space, so that row matches.
    if (row.path.size() > parent.size() && row.path.starts_with(parent) && row.path[parent.size()] == ' ') {
      below.push_back(&row);
    }
  }
  std::sort(below.begin(), below.end(), [](const CommandRow* a, const CommandRow* b) { return a->path < b->path; });
  return below;
}

// For a path with no space, find returns npos and npos + 1 wraps to 0, so the whole path is
// returned.
std::string_view leafName(const CommandRow& row) { return row.path.substr(row.path.find(' ') + 1); }

// "credits subcommands: alert, trend": a group that only gathers its rows.
std::unique_ptr<cmdline::Command> newRowGroupCmd(std::string_view name, const std::vector<const CommandRow*>& below,
                                                 const rootFlags& flags) {
  std::vector<std::string_view> names;
  for (const CommandRow* row : below) names.push_back(leafName(*row));
  auto group = std::make_unique<cmdline::Command>(std::string(name),
                                                  fmt::format("{} subcommands: {}", name, fmt::join(names, ", ")));
  markReadOnly(*group);
  group->run = parentNoSubcommandRunE(&flags);
  return group;
}

std::unique_ptr<cmdline::Command> build(const CommandRow& row, rootFlags& flags, std::span<const CommandRow> rows) {
  const std::vector<const CommandRow*> below = rowsBelow(row.path, rows);
  std::unique_ptr<cmdline::Command> cmd = row.ctor ? row.ctor(flags) : newRowGroupCmd(row.path, below, flags);
  // The children are built right away, in the sorted order from rowsBelow, not lazily like the
  // root's own entries.
  for (const CommandRow* child : below) cmd->addCommand(child->ctor(flags));
  return cmd;
}

}  // namespace

void registerCommandRows(cmdline::Command& root, rootFlags& flags, std::span<const CommandRow> rows) {
  for (const CommandRow& row : rows) {
    // Rows whose path contains a space are attached only when the command for their first word is
    // built.
    if (row.path.find(' ') != std::string_view::npos) continue;
    // The row and the flags are captured by reference and the span by value, so the row table and
    // the flags must outlive every lazy build of root.
    root.addLazyCommand(std::string(row.path), [&row, &flags, rows] { return build(row, flags, rows); });
  }
}

}  // namespace vl::cli
