// chats broadcast: one message to the chats of many phone numbers; a preview
// unless --apply asks to send.
#include <memory>
#include <ostream>

#include <fmt/core.h>

#include "cli/api_errors.h"
#include "cli/errors.h"
#include "cli/output.h"
#include "cli/pagination.h"
#include "cli/table.h"
#include "cliutil/csv.h"
#include "cliutil/verify_env.h"
#include "commands/insights/chats.h"
#include "commands/insights/insight_helpers.h"
#include "commands/insights/insights.h"
#include "text/width.h"

namespace vl::commands::insights {
namespace {

// Flag values bound by newNovelChatsBroadcastCmd. The phones field holds the raw comma-separated
// text, which runChatsBroadcast splits later.
struct broadcastOptions {
  std::string phones{};
  std::string message{};
  bool apply = false;
  std::string workspace{};
};

// Outcome for one input phone. broadcast and deliver set at most one of skipped or error. A
// resolved row with neither set and sent still false is a preview line.
struct broadcastRecipient {
  std::string phone{};
  std::string chatID{};
  bool sent = false;
  std::string skipped{};
  std::string error{};

  // Empty chatId, skipped and error are left out of the JSON instead of being written as empty
  // strings. Phone and sent are always present.
  json::Value toJSON() const {
    json::Value v = json::Value::object({{"phone", json::Value::string(phone)}});
    if (!chatID.empty()) v.set("chatId", json::Value::string(chatID));
    v.set("sent", json::Value::boolean(sent));
    if (!skipped.empty()) v.set("skipped", json::Value::string(skipped));
    if (!error.empty()) v.set("error", json::Value::string(error));
    return v;
  }
};

// resolved counts phones that matched a chat, and sent counts successful POSTs. Both only grow
// inside broadcast and deliver, so sent <= resolved <= recipients.size().
struct broadcastView {
  std::string message{};
  bool applied = false;
  std::vector<broadcastRecipient> recipients{};
  std::int64_t resolved = 0;
  std::int64_t sent = 0;
  std::string note{};

  // The note key is added only when note is set, which runChatsBroadcast does only for runs that
  // did not send.
  json::Value toJSON() const {
    json::Array rows;
    for (const broadcastRecipient& r : recipients) rows.push_back(r.toJSON());
    json::Value v = json::Value::object({{"message", json::Value::string(message)},
                                         {"applied", json::Value::boolean(applied)},
                                         {"recipients", json::Value::array(std::move(rows))},
                                         {"resolved", json::Value::number(resolved)},
                                         {"sent", json::Value::number(sent)}});
    if (!note.empty()) v.set("note", json::Value::string(note));
    return v;
  }
};

// The chat of exactly this number (no suffix rule: a broadcast must not reach a
// look-alike number); its id, or "" when there is none.
Result<std::string> chatOfPhone(LiveSession& live, const std::string& workspace, const std::string& phone) {
  // The server query returns at most ten chats, and the exact comparison below picks among them.
  // If the right chat is not in those ten, the phone is reported as having no chat.
  const client::Params params{{"pageSize", "10"}, {"query", phone}};
  Result<std::string> body = live.client().GetWithHeaders(live.ctx(), workspace + "/chats", &params, {});
  if (!body) return body.error();
  // Both the typed phone and each chat's phone go through normalizePhone, so they are compared in
  // one form.
  const std::string target = normalizePhone(phone);
  for (const json::Value& chat : decodeItems(*body)) {
    const std::string chatPhone = firstNonEmpty({strField(chat, "whatsappPhone"), strField(chat, "recipient")});
    // The first exact match wins. When several listed chats share the number, only the first one
    // is used.
    if (normalizePhone(chatPhone) == target) return objectID(chat);
  }
  // An empty id means "no chat". A failed request returns its error instead, so broadcast can tell
  // the two apart.
  return std::string();
}

// A failed send is not tried again once it may have reached the service (the
// client's rule for POSTs), so nobody gets the message twice.
void deliver(LiveSession& live, const broadcastOptions& opts, broadcastRecipient& to, broadcastView& view) {
  const json::Value body = json::Value::object({{"message", json::Value::string(opts.message)}});
  // If the chat id cannot be put into the path, the recipient records the error and no request is
  // made.
  Result<std::string> path = cli::replacePathParam("/v2/chat/{id}/send-message", "id", to.chatID);
  if (!path) {
    to.error = path.error().message();
    return;
  }
  // There is a single Post per recipient and no retry here.
  client::Reply reply = live.client().Post(live.ctx(), *path, &body);
  if (!reply.ok()) {
    to.error = reply.err.message();
    return;
  }
  // sent is set only after a successful reply, so the final "sent x/y" counts confirmed sends.
  to.sent = true;
  ++view.sent;
}

// When applied is false the loop only resolves chats and no deliver call is made.
Result<broadcastView> broadcast(const cli::rootFlags& flags, const broadcastOptions& opts,
                                const std::vector<std::string>& phones, bool applied) {
  Result<LiveSession> live = LiveSession::start(flags);
  if (!live) return live.error();
  Result<std::string> workspace = workspacePath(live->ctx(), live->client(), opts.workspace, "");
  // A session or workspace failure aborts the whole run before any recipient is looked up.
  if (!workspace) return cli::classifyAPIError(workspace.error(), &flags);

  broadcastView view{.message = opts.message, .applied = applied};
  for (const std::string& phone : phones) {
    // The row is added before the lookup, so every input phone appears in input order. A phone
    // listed twice is looked up twice and, when applied, sent to twice.
    broadcastRecipient& to = view.recipients.emplace_back(broadcastRecipient{.phone = phone});
    Result<std::string> chatID = chatOfPhone(*live, *workspace, phone);
    // A failed lookup for one phone is recorded on its row and the loop moves on to the next
    // phone.
    if (!chatID) {
      to.error = chatID.error().message();
      continue;
    }
    if (chatID->empty()) {
      to.skipped = "no chat found for phone";
      continue;
    }
    to.chatID = *chatID;
    ++view.resolved;
    if (applied) deliver(*live, opts, to, view);
  }
  return view;
}

// Each row prints one state, checked in order: error, then skipped, then sent, else "would send".
void printBroadcastText(std::ostream& out, const broadcastView& view) {
  for (const broadcastRecipient& r : view.recipients) {
    // Phones are padded to 18 columns so the status text lines up.
    const std::string phone = text::padRight(r.phone, 18);
    if (!r.error.empty()) {
      out << fmt::format("{}  ERROR: {}\n", phone, cli::displayText(r.error));
    } else if (!r.skipped.empty()) {
      out << fmt::format("{}  skipped: {}\n", phone, r.skipped);
    } else if (r.sent) {
      out << fmt::format("{}  sent (chat {})\n", phone, cli::displayText(r.chatID));
    } else {
      out << fmt::format("{}  would send (chat {})\n", phone, cli::displayText(r.chatID));
    }
  }
  // Unapplied runs always carry a note, so the "sent x/y" summary appears only when sends were
  // attempted. Its y counts every input phone, including skipped and failed ones.
  if (!view.note.empty()) {
    out << fmt::format("\n{}\n", view.note);
  } else {
    out << fmt::format("\nsent {}/{}.\n", view.sent, view.recipients.size());
  }
}

Error runChatsBroadcast(cmdline::Command& cmd, const cli::rootFlags& flags, const broadcastOptions& opts) {
  const bool incomplete = opts.phones.empty() || opts.message.empty();
  // Help is shown only when no flag was changed at all. Partially given flags reach the usage
  // error below instead.
  if (incomplete && cmd.changedFlagCount() == 0) return cmd.printHelp();
  // The dry-run check comes before the required-flag check, so a dry run with missing --phones or
  // --message still succeeds without any API calls.
  if (flags.dryRun) {
    return printDryRun(cmd, flags, "would resolve recipients and preview a broadcast (dry-run: no API calls)");
  }
  if (incomplete) return usageFailure(cmd, "--phones and --message are required");
  const std::vector<std::string> phones = cliutil::SplitCSV(opts.phones);
  // Input that splits into no entries is a usage error, not an empty broadcast.
  if (phones.empty()) return cli::usageErr(Error::make("--phones did not contain any numbers"));
  // Verify mode returns before a session is started, so it makes no network calls.
  if (cliutil::IsVerifyEnv(flags.env)) {
    cmd.out() << fmt::format("would broadcast to {} recipient(s) (verify mode: no sends)\n", phones.size());
    return Error();
  }
  const bool dogfood = flags.env.get("IRONLEAF_DOGFOOD") == "1";
  // Sends happen only with --apply and without the dogfood variable set to "1". With both set,
  // recipients are still resolved, but nothing is sent.
  Result<broadcastView> view = broadcast(flags, opts, phones, opts.apply && !dogfood);
  if (!view) return view.error();
  // Example: three phones, two resolved, no --apply. The note reads "dry-run: 2/3 recipient(s)
  // resolved to a chat; re-run with --apply to send".
  if (!view->applied) {
    view->note = fmt::format("{}: {}/{} recipient(s) resolved to a chat; re-run with --apply to send",
                             dogfood ? "dogfood mode (no sends)" : "dry-run", view->resolved, phones.size());
  }
  if (cli::jsonMode(cmd.out(), flags)) return cli::printJSONFiltered(cmd.out(), view->toJSON(), flags);
  printBroadcastText(cmd.out(), *view);
  return Error();
}

}  // namespace

// The options sit in a shared_ptr captured by the run lambda, so the flag-bound pointers stay
// valid for the command's life. flags is captured by reference and must outlive the command.
std::unique_ptr<cmdline::Command> newNovelChatsBroadcastCmd(cli::rootFlags& flags) {
  auto cmd =
      std::make_unique<cmdline::Command>("broadcast", "Send a message to many contacts at once, with a safety dry-run");
  cmd->longText =
      "Dry-run by default: resolves and lists recipients. Re-run with --apply to send. Never sends under verify or "
      "automated dogfood.";
  cmd->example = "  velmora-il-cli chats broadcast --phones 5511999999999,5511888888888 --message \"Ola\" --dry-run";
  cmd->annotations["il:mutates"] = "true";
  auto opts = std::make_shared<broadcastOptions>();
  cmd->localFlags().stringVar(&opts->phones, "phones", "", "Comma-separated phone numbers (required)");
  cmd->localFlags().stringVar(&opts->message, "message", "", "Message text to send (required)");
  cmd->localFlags().boolVar(&opts->apply, "apply", false, "Actually send (default is a dry-run)");
  cmd->localFlags().stringVar(&opts->workspace, "workspace", "", "Workspace ID (default: first workspace)");
  cmd->run = [&flags, opts](cmdline::Command& self, const cmdline::Args&) {
    return runChatsBroadcast(self, flags, *opts);
  };
  return cmd;
}

}  // namespace vl::commands::insights
