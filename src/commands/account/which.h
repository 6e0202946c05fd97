// `which`: the command that does a given job, from a curated index of the
// capabilities the program adds beyond the plain API operations, scored against a
// free-text query.
#pragma once

#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_rows.h"
#include "cmdline/command.h"

namespace vl::cli {
struct rootFlags;
}

namespace vl::commands::account {

struct whichEntry {
  std::string Command;
  std::string Description;
  std::string Group;         // left out of the JSON when empty
  std::string WhyItMatters;  // left out of the JSON when empty
};

struct whichMatch {
  whichEntry Entry;
  int Score = 0;
};

std::unique_ptr<cmdline::Command> newWhichCmd(cli::rootFlags& flags);

// The highlighted commands in their order: the descriptions are the root help's sentences.
std::vector<whichEntry> whichIndex(std::span<const cli::CommandRow> commands);

// A blank query: every entry with score 0. Otherwise the entries that score, best
// first (index order among equal scores), at most `limit` of them (below 1: 3).
std::vector<whichMatch> rankWhich(const std::vector<whichEntry>& index, std::string_view query, int64_t limit);
// `q` is the trimmed, lower-cased query and `tokens` its words.
int whichScoreEntry(const whichEntry& entry, std::string_view q, const std::vector<std::string>& tokens);
Error renderWhich(cmdline::Command& cmd, const std::vector<whichMatch>& matches, const cli::rootFlags& flags);

}  // namespace vl::commands::account
