// conversations search: the synced chat messages whose text holds a query,
// compared without regard to letter case, read offline from the mirror.
#include <algorithm>
#include <memory>
#include <ostream>

#include <fmt/core.h>

#include "cli/errors.h"
#include "cli/group.h"
#include "cli/output.h"
#include "cli/table.h"
#include "commands/insights/insight_helpers.h"
#include "commands/insights/insights.h"
#include "text/case.h"
#include "text/quote.h"
#include "text/trim.h"

namespace vl::commands::insights {
namespace {

// The default match limit is 50. It is also used whenever --limit is below 1.
constexpr std::int64_t kDefaultLimit = 50;

struct searchOptions {
  std::string since{};
  std::int64_t limit = kDefaultLimit;
  std::string db{};
};

// One matched message. Empty fields are left out of the JSON, except text, which is always
// written.
struct convMatch {
  std::string chatID{};
  std::string role{};
  std::string sender{};
  std::string time{};
  std::string text{};

  json::Value toJSON() const {
    json::Value v = json::Value::object();
    if (!chatID.empty()) v.set("chatId", json::Value::string(chatID));
    if (!role.empty()) v.set("role", json::Value::string(role));
    if (!sender.empty()) v.set("sender", json::Value::string(sender));
    if (!time.empty()) v.set("time", json::Value::string(time));
    v.set("text", json::Value::string(text));
    return v;
  }
};

// The already-read text is moved in instead of being read again. The chat id is taken from either
// key spelling. time stays empty, and so is omitted, when the message time cannot be parsed.
convMatch matchOf(const json::Value& message, std::string body) {
  const std::optional<text::ZonedTime> at = parseAPITime(message.find("time"));
  return {.chatID = firstNonEmpty({strField(message, "chatId"), strField(message, "chatID")}),
          .role = strField(message, "role"),
          .sender = firstNonEmpty({strField(message, "userName"), strField(message, "messageUserName")}),
          .time = at ? text::formatRFC3339Zoned(*at) : "",
          .text = std::move(body)};
}

// scanned counts every row that parsed to a JSON object, including rows with no text or no match.
struct convSearchView {
  std::string query{};
  std::vector<convMatch> matches{};
  std::int64_t scanned = 0;
  std::string note{};

  json::Value toJSON() const {
    json::Array rows;
    for (const convMatch& m : matches) rows.push_back(m.toJSON());
    json::Value v = json::Value::object({{"query", json::Value::string(query)},
                                         {"matches", json::Value::array(std::move(rows))},
                                         {"matchCount", json::Value::number(matches.size())},
                                         {"scannedMessages", json::Value::number(scanned)}});
    if (!note.empty()) v.set("note", json::Value::string(note));
    return v;
  }
};

// The first `limit` matches in the mirror's order (newest first), chosen while the
// rows stream past in any order: the kept ones form a heap whose top is the one
// listed last, which a better match pushes out.
class firstMatches {
 public:
  explicit firstMatches(std::int64_t limit) : limit_(static_cast<size_t>(limit)) {}

  // While below the limit every match is wanted. Once full, only a position that lists before the
  // heap top (the latest-listed match kept) is wanted.
  bool wants(const store::ListPosition& position) const {
    return kept_.size() < limit_ || position.listsBefore(kept_.front().position);
  }
  void keep(const store::ListPosition& position, convMatch match) {
    // When full, the heap top is removed before the push, so the kept set never exceeds the limit.
    if (kept_.size() == limit_) {
      std::pop_heap(kept_.begin(), kept_.end(), listsBefore);
      kept_.pop_back();
    }
    kept_.push_back({position, std::move(match)});
    std::push_heap(kept_.begin(), kept_.end(), listsBefore);
  }
  // Rvalue-qualified because it consumes the heap. sort_heap with listsBefore yields ascending
  // order under that comparison, which is list order.
  std::vector<convMatch> inListOrder() && {
    std::sort_heap(kept_.begin(), kept_.end(), listsBefore);
    std::vector<convMatch> matches;
    matches.reserve(kept_.size());
    for (entry& e : kept_) matches.push_back(std::move(e.match));
    return matches;
  }

 private:
  struct entry {
    store::ListPosition position;
    convMatch match;
  };
  // Used as the heap comparator, this puts the entry that lists last at the front.
  static bool listsBefore(const entry& a, const entry& b) { return a.position.listsBefore(b.position); }

  size_t limit_;
  std::vector<entry> kept_{};
};

Result<convSearchView> searchMirror(store::Store& mirror, const std::string& query, const text::ZonedTime& cutoff,
                                    std::int64_t limit) {
  convSearchView view{.query = query};
  // The query is lowercased once. containsLowered then tests each message's text against it.
  const std::string needle = text::toLowerUnicode(query);
  firstMatches kept(limit);
  Error err = mirror.ScanRows("chat_messages", [&](std::string_view data, const store::ListPosition& position) {
    Result<json::Value> message = json::parse(data);
    // Rows that are not JSON objects are skipped silently and are not counted as scanned.
    if (!message || !message->isObject()) return;
    ++view.scanned;
    std::string messageText = strField(*message, "text");
    if (messageText.empty()) return;
    // Text is tested before the time, so only rows whose text matches get their time parsed.
    if (!text::containsLowered(messageText, needle)) return;
    // A zero cutoff means no --since was given. A missing or unparseable time keeps the message;
    // only times known to fall before the cutoff drop it.
    if (!cutoff.isZero()) {
      const std::optional<text::ZonedTime> at = parseAPITime(message->find("time"));
      if (at && at->before(cutoff)) return;
    }
    if (kept.wants(position)) kept.keep(position, matchOf(*message, std::move(messageText)));
  });
  // A scan error aborts the search and is wrapped with "reading messages".
  if (err) return Error::context("reading messages", err);
  view.matches = std::move(kept).inListOrder();
  // The hint to sync or widen --since is set only when nothing matched.
  if (view.matches.empty()) {
    view.note = fmt::format(
        "no messages matched {} among {} synced messages; sync with 'velmora-il-cli sync --resources "
        "chats,chat_messages' or widen --since",
        text::quote(query), view.scanned);
  }
  return view;
}

void printSearchText(std::ostream& out, const convSearchView& view) {
  if (view.matches.empty()) {
    out << view.note << '\n';
    return;
  }
  for (const convMatch& m : view.matches) {
    out << fmt::format("[{}] {} ({}): {}\n", cli::displayText(m.time, 19),
                       cli::displayText(firstNonEmpty({m.sender, m.role})), cli::displayText(m.chatID, 12),
                       cli::displayText(m.text, 100));
  }
  out << fmt::format("\n{} match(es) (scanned {} messages).\n", view.matches.size(), view.scanned);
}

Error runConversationsSearch(cmdline::Command& cmd, const cmdline::Args& args, const cli::rootFlags& flags,
                             const searchOptions& opts) {
  if (nothingGiven(cmd, args)) return cmd.printHelp();
  if (flags.dryRun) {
    cmd.out() << "would full-text search synced chat messages\n";
    return Error();
  }
  // Only the first argument is the query. A whitespace-only query is rejected, but a non-empty one
  // is searched untrimmed.
  if (args.empty() || text::trimSpace(args.front()).empty()) return usageFailure(cmd, "a search query is required");
  Result<text::ZonedTime> cutoff = sinceCutoff(insightNow(flags.env), opts.since);
  if (!cutoff) return cli::usageErr(cutoff.error());
  Result<std::unique_ptr<store::Store>> mirror =
      openReaderMirror(cmd, flags, opts.db, "chat_messages", "chats,chat_messages", "[]");
  if (!mirror) return mirror.error();
  // A successful result that holds no store ends the command with success and no search output.
  if (!*mirror) return Error();

  Result<convSearchView> view =
      searchMirror(**mirror, args.front(), *cutoff, opts.limit < 1 ? kDefaultLimit : opts.limit);
  if (!view) return view.error();
  if (cli::jsonMode(cmd.out(), flags)) return cli::printJSONFiltered(cmd.out(), view->toJSON(), flags);
  printSearchText(cmd.out(), *view);
  return Error();
}

}  // namespace

std::unique_ptr<cmdline::Command> newNovelConversationsSearchCmd(cli::rootFlags& flags) {
  auto cmd =
      std::make_unique<cmdline::Command>("search <query>", "Full-text search across synced chat messages, offline");
  cmd->example = "  velmora-il-cli conversations search \"reembolso\" --since 7d --agent";
  cli::markReadOnly(*cmd);
  auto opts = std::make_shared<searchOptions>();
  cmd->localFlags().stringVar(&opts->since, "since", "", "Only match messages within this window (e.g. 7d, 24h)");
  cmd->localFlags().intVar(&opts->limit, "limit", kDefaultLimit, "Maximum matches to return");
  cmd->localFlags()
      .stringVar(&opts->db, "db", "", "SQLite database file path (default: resolved data directory)")
      .completeFiles();
  cmd->run = [&flags, opts](cmdline::Command& self, const cmdline::Args& args) {
    return runConversationsSearch(self, args, flags, *opts);
  };
  return cmd;
}

}  // namespace vl::commands::insights
