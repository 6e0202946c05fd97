// agent diff: two agents' configuration sections read live, flattened to dotted
// keys and compared text by text.
#include <algorithm>
#include <ostream>
#include <set>

#include <fmt/core.h>

#include "cli/errors.h"
#include "cli/group.h"
#include "cli/output.h"
#include "cli/pagination.h"
#include "cli/table.h"
#include "commands/insights/insight_helpers.h"
#include "commands/insights/insights.h"
#include "text/width.h"

namespace vl::commands::insights {
namespace {

// One compared section: name is the label in every output row and the sort key, and suffix is
// appended to each agent's base path to form the request path.
struct diffSection {
  std::string_view name;
  std::string_view suffix;
};

// Each run makes two GET requests per section, one per agent, so ten in all. Sections are fetched
// in this order, but the output is re-sorted by section name afterwards, so this order only
// decides the order of the requests.
constexpr diffSection kSections[] = {
    {"settings", "/settings"},         {"webhooks", "/webhooks"},
    {"intentions", "/intentions"},     {"transfer-rules", "/transfer-rules"},
    {"idle-actions", "/idle-actions"},
};

// Used both as the text output and as the JSON note when nothing differs. The section list in it
// is written out by hand and does not follow kSections.
constexpr std::string_view kNoDifferences =
    "no differences across settings, webhooks, intentions, transfer-rules and idle-actions";

// One reported difference. a and b hold the flattened text of each side, or an empty string where
// that side lacks the key. For a failed fetch, field is "(fetch)" and a and b hold "ok" or "error:
// <message>".
struct diffEntry {
  std::string section;
  std::string field;
  std::string a;
  std::string b;
};

// Collecting the keys into a std::set removes duplicates and orders them. For example, a with {x,
// y} and b with {y, z} gives x, y, z. As a result, each section's entries come out already sorted
// by field.
std::vector<std::string> unionKeys(const flatMap& a, const flatMap& b) {
  std::set<std::string> keys;
  for (const auto& entry : a) keys.insert(entry.first);
  for (const auto& entry : b) keys.insert(entry.first);
  return {keys.begin(), keys.end()};
}

// A false Error means success, so a side that fetched fine reads "ok" next to the failing side's
// message.
std::string errStr(const Error& err) { return err ? "error: " + err.message() : "ok"; }

std::string valueOr(const flatMap& m, const std::string& key) {
  auto it = m.find(key);
  // A key missing on one side yields the same text as a present but empty value. Such a pair
  // compares equal and is not reported.
  return it == m.end() ? "" : it->second;
}

void addSectionDiffs(std::vector<diffEntry>& entries, std::string_view section, const Result<std::string>& a,
                     const Result<std::string>& b) {
  // If either fetch failed, the section adds a single "(fetch)" row and no field rows, even when
  // the other side succeeded.
  if (!a || !b) {
    entries.push_back(
        {std::string(section), "(fetch)", errStr(a ? Error() : a.error()), errStr(b ? Error() : b.error())});
    return;
  }
  const flatMap flatA = flattenAny(*a);
  const flatMap flatB = flattenAny(*b);
  // Values are compared as text, so two encodings of the same value, such as 1 and 1.0, count as
  // different.
  for (const std::string& key : unionKeys(flatA, flatB)) {
    std::string textA = valueOr(flatA, key);
    std::string textB = valueOr(flatB, key);
    if (textA != textB) entries.push_back({std::string(section), key, std::move(textA), std::move(textB)});
  }
}

json::Value diffView(const std::string& agentA, const std::string& agentB, const std::vector<diffEntry>& entries) {
  json::Array differences;
  for (const diffEntry& e : entries) {
    differences.push_back(json::Value::object({{"section", json::Value::string(e.section)},
                                               {"field", json::Value::string(e.field)},
                                               {"a", json::Value::string(e.a)},
                                               {"b", json::Value::string(e.b)}}));
  }
  // diffCount is always the number of entries.
  json::Value view = json::Value::object({{"agentA", json::Value::string(agentA)},
                                          {"agentB", json::Value::string(agentB)},
                                          {"differences", json::Value::array(std::move(differences))},
                                          {"diffCount", json::Value::number(entries.size())}});
  if (entries.empty()) view.set("note", json::Value::string(std::string(kNoDifferences)));
  return view;
}

void printDiffText(std::ostream& out, const std::vector<diffEntry>& entries) {
  if (entries.empty()) {
    out << kNoDifferences << '\n';
    return;
  }
  // Columns are 16, 30, 20 and 20 wide. Field and values are cut to their column width by
  // displayText before padding, while the section name is only padded.
  auto line = [&out](std::string_view section, std::string_view field, std::string_view a, std::string_view b) {
    out << text::padRight(section, 16) << "  " << text::padRight(field, 30) << "  " << text::padRight(a, 20) << "  "
        << text::padRight(b, 20) << '\n';
  };
  line("SECTION", "FIELD", "A", "B");
  for (const diffEntry& e : entries) {
    line(e.section, cli::displayText(e.field, 30), cli::displayText(e.a, 20), cli::displayText(e.b, 20));
  }
  out << fmt::format("\n{} difference(s).\n", entries.size());
}

Error runAgentDiff(cmdline::Command& cmd, const cli::rootFlags& flags, const cmdline::Args& args) {
  // Dry-run is checked before the argument count, so it needs no agent IDs and makes no requests.
  if (nothingGiven(cmd, args)) return cmd.printHelp();
  if (flags.dryRun) {
    cmd.out() << "would diff two agents' configuration\n";
    return Error();
  }
  // Arguments after the second are ignored.
  if (args.size() < 2) return usageFailure(cmd, "two agent IDs are required: <agentA> <agentB>");
  const std::string& agentA = args[0];
  const std::string& agentB = args[1];
  // Both paths are built before a session is started, so an ID that cannot be substituted fails
  // without any network setup.
  Result<std::string> pathA = cli::replacePathParam("/v2/agent/{agentA}", "agentA", agentA);
  if (!pathA) return pathA.error();
  Result<std::string> pathB = cli::replacePathParam("/v2/agent/{agentB}", "agentB", agentB);
  if (!pathB) return pathB.error();
  Result<LiveSession> live = LiveSession::start(flags);
  if (!live) return live.error();

  std::vector<diffEntry> entries;
  // A failed request does not stop the loop. It becomes a "(fetch)" row for that section, and the
  // other sections are still compared.
  for (const diffSection& section : kSections) {
    Result<std::string> a = live->client().Get(live->ctx(), *pathA + std::string(section.suffix));
    Result<std::string> b = live->client().Get(live->ctx(), *pathB + std::string(section.suffix));
    addSectionDiffs(entries, section.name, a, b);
  }
  // Sorting by section then field gives idle-actions, intentions, settings, transfer-rules,
  // webhooks. The stable sort keeps the key order that unionKeys already produced within a
  // section.
  std::stable_sort(entries.begin(), entries.end(), [](const diffEntry& x, const diffEntry& y) {
    return x.section != y.section ? x.section < y.section : x.field < y.field;
  });

  if (cli::jsonMode(cmd.out(), flags))
    return cli::printJSONFiltered(cmd.out(), diffView(agentA, agentB, entries), flags);
  printDiffText(cmd.out(), entries);
  return Error();
}

}  // namespace

std::unique_ptr<cmdline::Command> newNovelAgentDiffCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<cmdline::Command>(
      "diff <agentA> <agentB>",
      "Field-level diff of settings, webhooks, intentions, transfer-rules and idle-actions between two agents");
  cmd->longText =
      "Use to compare TWO agents. For a deep single-agent diagnostic use 'agent audit'; for a roster use 'agent "
      "health'.";
  cmd->example = "  velmora-il-cli agent diff agent_abc agent_def --agent";
  cli::markReadOnly(*cmd);
  // The run lambda holds flags by reference, so the root flags must outlive the command.
  cmd->run = [&flags](cmdline::Command& self, const cmdline::Args& args) { return runAgentDiff(self, flags, args); };
  return cmd;
}

}  // namespace vl::commands::insights
