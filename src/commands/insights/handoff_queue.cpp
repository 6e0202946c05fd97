// handoff queue: the mirror's chats waiting for a human, longest waiting (or most
// unread) first.
#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>

#include <fmt/core.h>

#include "cli/errors.h"
#include "cli/group.h"
#include "cli/output.h"
#include "cli/table.h"
#include "commands/insights/insight_helpers.h"
#include "commands/insights/insights.h"
#include "text/width.h"

namespace vl::commands::insights {
namespace {

// Bound to the queue command's flags: status is "open" or "all", sort is "age" or "unread", a
// limit of 0 or below keeps every row, and an empty db uses the default mirror path.
struct queueOptions {
  std::string status{};
  std::string sort{};
  std::int64_t limit = 0;
  std::string db{};
};

// One handed-over chat as listed; waitingHours is derived from waitingSince against the run's now
// and stays 0 when no time was found.
struct handoffRow {
  std::string chatID{};
  std::string agentID{};
  std::string agentName{};
  std::string contact{};
  std::string phone{};
  std::optional<text::ZonedTime> waitingSince{};
  double waitingHours = 0;
  std::int64_t unreadCount = 0;
  bool finished = false;

  // chatId and finished are always written; empty texts and a zero wait or unread count are left
  // out, so a consumer must treat a missing unreadCount as 0.
  json::Value toJSON() const {
    json::Value v = json::Value::object({{"chatId", json::Value::string(chatID)}});
    const auto setText = [&v](std::string_view key, const std::string& value) {
      if (!value.empty()) v.set(std::string(key), json::Value::string(value));
    };
    setText("agentId", agentID);
    setText("agentName", agentName);
    setText("contact", contact);
    setText("phone", phone);
    if (waitingSince) v.set("waitingSince", json::Value::string(text::formatRFC3339Zoned(*waitingSince)));
    if (waitingHours != 0) v.set("waitingHours", json::Value::number(waitingHours));
    if (unreadCount != 0) v.set("unreadCount", json::Value::number(unreadCount));
    v.set("finished", json::Value::boolean(finished));
    return v;
  }
};

// A JSON number with its fraction dropped; magnitudes beyond the 64-bit range stop at its ends.
std::int64_t wholePart(double d) {
  // 2^63 is the first double past INT64_MAX, so anything at or beyond it clamps; inside the range
  // the cast truncates toward zero: 3.9 gives 3, -3.9 gives -3, 1e30 gives INT64_MAX and NaN gives
  // 0.
  constexpr double kLimit = 9223372036854775808.0;
  if (std::isnan(d)) return 0;
  if (d >= kLimit) return INT64_MAX;
  if (d <= -kLimit) return INT64_MIN;
  return static_cast<std::int64_t>(d);
}

// Contact is the first non-blank of name, userName and messageUserName, and phone the first of
// whatsappPhone and recipient; the wait starts at "time", falling back to createdAt only when
// "time" yields no timestamp.
handoffRow handoffRowOf(const json::Value& chat, const text::ZonedTime& now) {
  handoffRow row{
      .chatID = objectID(chat),
      .agentID = strField(chat, "agentId"),
      .agentName = strField(chat, "agentName"),
      .contact = firstNonEmpty({strField(chat, "name"), strField(chat, "userName"), strField(chat, "messageUserName")}),
      .phone = firstNonEmpty({strField(chat, "whatsappPhone"), strField(chat, "recipient")}),
      .finished = boolField(chat, "finished")};
  row.waitingSince = parseAPITime(chat.find("time"));
  if (!row.waitingSince) row.waitingSince = parseAPITime(chat.find("createdAt"));
  // A chat that began waiting 90 minutes before now gives 5400 / 3600 = 1.5 hours; a time after
  // now gives a negative wait.
  if (row.waitingSince) row.waitingHours = round2(secondsBetween(*row.waitingSince, now) / 3600);
  // Only a JSON number is read; a count given as text, or a missing key, leaves 0.
  if (const json::Value* unread = chat.find("unReadCount"); unread && unread->isNumber()) {
    row.unreadCount = wholePart(unread->asDouble());
  }
  return row;
}

// openCount is the number of matching chats before --limit cuts the queue, and scanned is the
// number of mirror chats read; note explains an empty queue.
struct handoffView {
  std::vector<handoffRow> queue{};
  std::int64_t openCount = 0;
  std::int64_t scanned = 0;
  std::string note{};

  json::Value toJSON() const {
    json::Array rows;
    for (const handoffRow& r : queue) rows.push_back(r.toJSON());
    json::Value v = json::Value::object({{"queue", json::Value::array(std::move(rows))},
                                         {"openCount", json::Value::number(openCount)},
                                         {"scannedChats", json::Value::number(scanned)}});
    if (!note.empty()) v.set("note", json::Value::string(note));
    return v;
  }
};

// Keeps chats whose humanTalk is the literal true, dropping finished ones unless status is "all",
// then sorts descending on waiting hours or unread count. stable_sort keeps mirror order among
// ties, and rows without a time (0 hours) sort after every positive wait. With 5 matches and
// --limit 2, two rows remain while openCount stays 5.
handoffView buildQueue(const std::vector<json::Value>& chats, const queueOptions& opts, const text::ZonedTime& now) {
  handoffView view{.scanned = static_cast<std::int64_t>(chats.size())};
  for (const json::Value& chat : chats) {
    if (!boolField(chat, "humanTalk")) continue;
    if (opts.status == "open" && boolField(chat, "finished")) continue;
    view.queue.push_back(handoffRowOf(chat, now));
  }
  if (opts.sort == "unread") {
    std::stable_sort(view.queue.begin(), view.queue.end(),
                     [](const handoffRow& a, const handoffRow& b) { return a.unreadCount > b.unreadCount; });
  } else {
    std::stable_sort(view.queue.begin(), view.queue.end(),
                     [](const handoffRow& a, const handoffRow& b) { return a.waitingHours > b.waitingHours; });
  }
  view.openCount = static_cast<std::int64_t>(view.queue.size());
  if (opts.limit > 0 && opts.limit < view.openCount) view.queue.resize(static_cast<size_t>(opts.limit));
  // The note is set only when nothing matched, since a positive limit never cuts a non-empty queue
  // to zero.
  if (view.queue.empty()) {
    view.note = fmt::format(
        "no chats in human-handoff state among {} synced chats; sync more with 'velmora-il-cli sync --resources chats'",
        view.scanned);
  }
  return view;
}

// Prints just the note when the queue is empty; otherwise it prints fixed-width columns, with the
// contact column falling back to the phone, followed by a footer.
void printQueueText(std::ostream& out, const handoffView& view) {
  if (view.queue.empty()) {
    out << view.note << '\n';
    return;
  }
  out << fmt::format("{}  {}  {}  {:>8}  {:>6}\n", text::padRight("CHAT", 26), text::padRight("AGENT", 18),
                     text::padRight("CONTACT", 20), "WAIT(h)", "UNREAD");
  for (const handoffRow& r : view.queue) {
    out << fmt::format("{}  {}  {}  {:8.1f}  {:6d}\n", text::padRight(cli::displayText(r.chatID, 26), 26),
                       text::padRight(cli::displayText(r.agentName, 18), 18),
                       text::padRight(cli::displayText(firstNonEmpty({r.contact, r.phone}), 20), 20), r.waitingHours,
                       r.unreadCount);
  }
  // The footer counts openCount, so under --limit it reports all matches, not only the rows
  // printed.
  out << fmt::format("\n{} conversation(s) waiting for a human (scanned {} chats).\n", view.openCount, view.scanned);
}

// A dry run prints its line and opens nothing. A missing mirror yields a null store after
// openReaderMirror has printed its hint, and the command then succeeds; otherwise the chats are
// read, built into the view at the run's now, and printed as JSON or text.
Error runHandoffQueue(cmdline::Command& cmd, const cli::rootFlags& flags, const queueOptions& opts) {
  if (flags.dryRun) {
    cmd.out() << "would list human-handoff chats from the local mirror\n";
    return Error();
  }
  Result<std::unique_ptr<store::Store>> mirror = openReaderMirror(cmd, flags, opts.db, "chats", "chats", "[]");
  if (!mirror) return mirror.error();
  if (!*mirror) return Error();
  Result<std::vector<json::Value>> chats = readMirrorObjects(**mirror, "chats", "chats");
  if (!chats) return chats.error();

  const handoffView view = buildQueue(*chats, opts, insightNow(flags.env));
  if (cli::jsonMode(cmd.out(), flags)) return cli::printJSONFiltered(cmd.out(), view.toJSON(), flags);
  printQueueText(cmd.out(), view);
  return Error();
}

}  // namespace

// opts lives in a shared_ptr because the flag bindings write through its members' addresses and
// the run callback reads it after this function returns; flags is captured by reference, so the
// root flags must outlive the command.
std::unique_ptr<cmdline::Command> newNovelHandoffQueueCmd(cli::rootFlags& flags) {
  auto cmd = std::make_unique<cmdline::Command>(
      "queue", "List conversations escalated to a human, oldest-first, with wait time");
  cmd->longText =
      "Use for the live needs-a-human queue (current handoff state from the local mirror).\n"
      "To see why the bot escalated, read transcripts via 'conversations search'.";
  cmd->example = "  velmora-il-cli handoff queue --sort age --status open --agent";
  cli::markReadOnly(*cmd);
  auto opts = std::make_shared<queueOptions>();
  cmd->localFlags()
      .stringVar(&opts->status, "status", "open", "Which handoffs to show: open (not finished) or all")
      .setChoices({"open", "all"});
  cmd->localFlags()
      .stringVar(&opts->sort, "sort", "age", "Sort order: age (oldest waiting first) or unread")
      .setChoices({"age", "unread"});
  cmd->localFlags().intVar(&opts->limit, "limit", 0, "Maximum rows to return (0 = all)");
  cmd->localFlags()
      .stringVar(&opts->db, "db", "", "SQLite database file path (default: resolved data directory)")
      .completeFiles();
  cmd->run = [&flags, opts](cmdline::Command& self, const cmdline::Args&) {
    return runHandoffQueue(self, flags, *opts);
  };
  return cmd;
}

}  // namespace vl::commands::insights
