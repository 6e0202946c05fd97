// The program's commands as rows of data: the root registers them, its help lists
// the highlighted ones, and `which` indexes those. The rows live with the command
// families; the framework only reads them.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "cmdline/command.h"

namespace vl::cli {

struct rootFlags;

using CommandCtor = std::unique_ptr<cmdline::Command> (*)(rootFlags& flags);

// One command: its path from the root ("sync", "credits trend") and its
// constructor. A highlighted command also carries the root help's sentence and
// where `which` files it: its capability group and why it matters.
struct CommandRow {
  std::string_view path;
  CommandCtor ctor = nullptr;  // none: a group made of the rows below it
  std::string_view highlight{};
  std::string_view capabilityGroup{};
  std::string_view whyItMatters{};
};

// Registers the rows of one word on `root`, in their order, each built when a
// command line or a listing reaches it; the rows of two words are then added to
// the command of their first word, in name order.
void registerCommandRows(cmdline::Command& root, rootFlags& flags, std::span<const CommandRow> rows);

}  // namespace vl::cli
