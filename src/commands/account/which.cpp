/*
 * Implements `which`. whichIndex turns the highlighted command rows into entries, rankWhich scores
 * each entry against the lower-cased query with whichScoreEntry and keeps the best, and
 * renderWhich prints the result as a table on a terminal or as JSON otherwise. runWhich joins the
 * positional arguments with single spaces, so `which stale tickets` and `which "stale tickets"`
 * search alike. No match is a usage error in text mode, but under --json it prints an empty
 * matches list.
 */
#include "commands/account/which.h"

#include <algorithm>
#include <ostream>

#include <fmt/format.h>

#include "cli/errors.h"
#include "cli/group.h"
#include "cli/output.h"
#include "cli/root.h"
#include "cli/table.h"
#include "text/case.h"
#include "text/quote.h"
#include "text/trim.h"

namespace vl::commands::account {
namespace {

using cmdline::Args;
using cmdline::Command;

// Splits on the six ASCII whitespace characters and drops empty runs, so "  a \t b " gives {"a",
// "b"}.
std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t start = s.find_first_not_of(" \t\n\v\f\r", i);
    if (start == std::string_view::npos) break;
    size_t end = s.find_first_of(" \t\n\v\f\r", start);
    if (end == std::string_view::npos) end = s.size();
    out.emplace_back(s.substr(start, end - start));
    i = end;
  }
  return out;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// Builds {"entry": {...}, "score": n}. The group and why_it_matters keys appear only when their
// fields are non-empty.
json::Value matchJSON(const whichMatch& m) {
  json::Value entry = json::Value::object();
  entry.set("command", json::Value::string(m.Entry.Command));
  entry.set("description", json::Value::string(m.Entry.Description));
  if (!m.Entry.Group.empty()) entry.set("group", json::Value::string(m.Entry.Group));
  if (!m.Entry.WhyItMatters.empty()) entry.set("why_it_matters", json::Value::string(m.Entry.WhyItMatters));
  json::Value match = json::Value::object();
  match.set("entry", std::move(entry));
  match.set("score", json::Value::number(m.Score));
  return match;
}

Error printMatches(Command& cmd, const std::vector<whichMatch>& matches, const cli::rootFlags& flags) {
  json::Value list = json::Value::array();
  for (const whichMatch& m : matches) list.push(matchJSON(m));
  json::Value answer = json::Value::object();
  answer.set("matches", std::move(list));
  return cli::printJSONFiltered(cmd.out(), answer, flags);
}

// A blank query makes rankWhich return the whole index, so a bare `which` lists every capability,
// as long as the index has entries.
Error runWhich(Command& cmd, const cli::rootFlags& flags, const Args& args, int64_t limit) {
  const std::string query = fmt::format("{}", fmt::join(args, " "));
  std::vector<whichMatch> matches = rankWhich(whichIndex(flags.commands), query, limit);
  if (!matches.empty()) return renderWhich(cmd, matches, flags);
  if (flags.asJSON) return printMatches(cmd, matches, flags);
  // Only text mode gets here with no matches. cli::usageErr wraps the error, which is the case the
  // help text lists as exit 2.
  return cli::usageErr(Error::make(fmt::format("no match for {}; try '{} --help' for the full command list",
                                               text::quote(query), cmd.root().name())));
}

}  // namespace

std::vector<whichEntry> whichIndex(std::span<const cli::CommandRow> commands) {
  std::vector<whichEntry> entries;
  for (const cli::CommandRow& c : commands) {
    // Only rows with highlight text enter the index. The highlight becomes the entry's
    // Description.
    if (c.highlight.empty()) continue;
    entries.push_back(
        {std::string(c.path), std::string(c.highlight), std::string(c.capabilityGroup), std::string(c.whyItMatters)});
  }
  return entries;
}

// Example: command "agent search", description "Search messages", no group, query "search
// messages". "search" is a whole word of the command (+3), "messages" is not (+0), the command
// lacks the full query (+0), and the description contains it (+2), for a score of 5. Token matches
// against the command need whole words, but group matches accept any substring.
int whichScoreEntry(const whichEntry& entry, std::string_view q, const std::vector<std::string>& tokens) {
  const std::string command = text::asciiLower(entry.Command);
  const std::vector<std::string> commandTokens = words(command);
  int score = 0;
  for (const std::string& token : tokens) {
    if (std::find(commandTokens.begin(), commandTokens.end(), token) != commandTokens.end()) score += 3;
  }
  if (contains(command, q)) score += 2;
  if (contains(text::asciiLower(entry.Description), q)) score += 2;
  const std::string group = text::asciiLower(entry.Group);
  if (!group.empty() &&
      std::any_of(tokens.begin(), tokens.end(), [&](const std::string& t) { return contains(group, t); })) {
    score += 1;
  }
  return score;
}

std::vector<whichMatch> rankWhich(const std::vector<whichEntry>& index, std::string_view query, int64_t limit) {
  const std::string q = text::asciiLower(text::trimSpace(query));
  std::vector<whichMatch> matches;
  // A query that is blank after trimming returns every entry with score 0, in index order and
  // without the limit.
  if (q.empty()) {
    for (const whichEntry& entry : index) matches.push_back({entry, 0});
    return matches;
  }
  const std::vector<std::string> tokens = words(q);
  for (const whichEntry& entry : index) {
    const int score = whichScoreEntry(entry, q, tokens);
    if (score > 0) matches.push_back({entry, score});
  }
  // A stable sort keeps index order among entries with equal scores.
  std::stable_sort(matches.begin(), matches.end(),
                   [](const whichMatch& a, const whichMatch& b) { return a.Score > b.Score; });
  // A --limit of 0 or -5 falls back to 3, and a --limit of 10 keeps at most ten matches.
  const size_t cap = static_cast<size_t>(limit < 1 ? 3 : limit);
  if (matches.size() > cap) matches.resize(cap);
  return matches;
}

Error renderWhich(Command& cmd, const std::vector<whichMatch>& matches, const cli::rootFlags& flags) {
  // Output that is not a terminal gets JSON even without --json. In the table, longer values push
  // past the 24- and 8-character column widths instead of being cut.
  if (flags.asJSON || !cli::isTerminal(cmd.out())) return printMatches(cmd, matches, flags);
  std::string text = fmt::format("{:<24}  {:<8}  {}\n", "COMMAND", "SCORE", "DESCRIPTION");
  for (const whichMatch& m : matches)
    text += fmt::format("{:<24}  {:<8}  {}\n", m.Entry.Command, m.Score, m.Entry.Description);
  cmd.out() << text;
  return Error();
}

std::unique_ptr<Command> newWhichCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<Command>("which [query]", "Find the command that implements a capability");
  cmd->longText =
      "which resolves a natural-language capability query (for example, \"search messages\" or \"stale tickets\") to "
      "the best matching command from this CLI's curated feature index.\n\nExit codes:\n  0  at least one match "
      "found\n  2  no confident match - the query did not score against any indexed capability; fall back to '--help' "
      "or 'search' if this CLI has one";
  cmd->example =
      "  velmora-il-cli which \"stale tickets\"\n"
      "  velmora-il-cli which \"bottleneck\"\n"
      "  velmora-il-cli which --limit 1 \"send message\"\n"
      "  velmora-il-cli which                                # list the full capability index";
  cli::markReadOnly(*cmd);
  // The annotation lists the two exit codes the help text describes.
  cmd->annotations["il:typed-exit-codes"] = "0,2";
  cmdline::Flag& limit = cmd->localFlags().intVar(nullptr, "limit", 3, "Maximum number of matches to return");
  // The --limit value (default 3) is read when the command runs.
  cmd->run = [&flags, &limit](Command& c, const Args& args) { return runWhich(c, flags, args, limit.intValue()); };
  return cmd;
}

}  // namespace vl::commands::account
