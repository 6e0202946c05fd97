// chats find: one phone number to the contact that has it, that contact's chat
// and the agent that owns the chat.
#include <memory>
#include <ostream>

#include <fmt/core.h>

#include "cli/api_errors.h"
#include "cli/group.h"
#include "cli/output.h"
#include "cli/table.h"
#include "commands/insights/chats.h"
#include "commands/insights/insight_helpers.h"
#include "commands/insights/insights.h"
#include "text/trim.h"

namespace vl::commands::insights {
namespace {

// The contact search reads at most 5 pages of 100 results, 500 results in all.
constexpr int kSearchPages = 5;
constexpr size_t kSearchPageSize = 100;
// A number written without its country code still matches on its last digits.
constexpr size_t kSuffixDigits = 9;

struct findOptions {
  std::string phone{};
  std::string workspace{};
};

// found means a contact matched. The chat and agent fields may still be empty, with message saying
// why.
struct chatFindView {
  bool found = false;
  std::string phone{};
  std::string contactID{};
  std::string contactName{};
  std::string chatID{};
  std::string agentID{};
  std::string agentName{};
  std::string message{};

  json::Value toJSON() const {
    json::Value v =
        json::Value::object({{"found", json::Value::boolean(found)}, {"phone", json::Value::string(phone)}});
    // Key-to-field table: each optional field is written only when its string is non-empty.
    const std::pair<std::string_view, const std::string*> optional[] = {
        {"contactId", &contactID}, {"contactName", &contactName}, {"chatId", &chatID},
        {"agentId", &agentID},     {"agentName", &agentName},     {"message", &message}};
    for (const auto& [key, value] : optional) {
      if (!value->empty()) v.set(std::string(key), json::Value::string(*value));
    }
    return v;
  }
};

// Exact equality is tried first. Otherwise the last min(target length, 9) characters are compared.
// Example: target "11987654321" matches phone "5511987654321" because both end in "987654321". A
// target of "4321" matches any phone ending in "4321".
bool phoneMatches(std::string_view phone, std::string_view target) {
  if (phone == target) return true;
  // An empty target reaches here only if the phone is non-empty, and it matches nothing.
  if (target.empty()) return false;
  const size_t k = std::min(target.size(), kSuffixDigits);
  return phone.size() >= k && phone.substr(phone.size() - k) == target.substr(target.size() - k);
}

// The first search result whose phone matches, over at most five full pages.
Result<std::optional<json::Value>> findContact(LiveSession& live, const std::string& workspace,
                                               const std::string& target) {
  for (int page = 1; page <= kSearchPages; ++page) {
    const client::Params params{
        {"pageSize", std::to_string(kSearchPageSize)}, {"query", target}, {"page", std::to_string(page)}};
    // Each result's phone is normalized here. The target was already normalized by resolvePhone.
    Result<std::string> body = live.client().GetWithHeaders(live.ctx(), workspace + "/search", &params, {});
    if (!body) return body.error();
    const std::vector<json::Value> results = decodeItems(*body);
    for (const json::Value& result : results) {
      const std::string phone = firstNonEmpty({strField(result, "phone"), strField(result, "recipient")});
      if (phoneMatches(normalizePhone(phone), target)) return std::optional<json::Value>(result);
    }
    // A page with fewer than 100 results is treated as the last. A full fifth page also ends the
    // loop, so results beyond 500 are never checked.
    if (results.size() < kSearchPageSize) break;
  }
  // An empty optional means no contact matched. A request failure returns an error instead.
  return std::optional<json::Value>();
}

// The contact's chat: one with the same phone or contact, else the first chat
// the lookup gave; none when the lookup fails.
std::optional<json::Value> findChat(LiveSession& live, const std::string& workspace, const std::string& phone,
                                    const std::string& target, const std::string& contactID) {
  // The chats query sends the phone as typed, not the normalized target.
  const client::Params params{{"pageSize", "10"}, {"query", phone}};
  Result<std::string> body = live.client().GetWithHeaders(live.ctx(), workspace + "/chats", &params, {});
  // A failed chat lookup is swallowed here. The contact is still reported, and resolvePhone adds
  // the "no active chat" message.
  if (!body) return std::nullopt;
  const std::vector<json::Value> chats = decodeItems(*body);
  for (const json::Value& chat : chats) {
    const std::string chatPhone = firstNonEmpty({strField(chat, "whatsappPhone"), strField(chat, "recipient")});
    // A chat counts when its normalized phone equals the target exactly (no suffix rule here) or
    // its nested contact id equals the found contact's id.
    if (normalizePhone(chatPhone) == target || nestedString(chat, "contact", "id") == contactID) return chat;
  }
  if (chats.empty()) return std::nullopt;
  return chats.front();
}

Result<chatFindView> resolvePhone(const cli::rootFlags& flags, const findOptions& opts) {
  Result<LiveSession> live = LiveSession::start(flags);
  if (!live) return live.error();
  Result<std::string> workspace = workspacePath(live->ctx(), live->client(), opts.workspace, "");
  if (!workspace) return cli::classifyAPIError(workspace.error(), &flags);

  chatFindView view{.phone = opts.phone};
  const std::string target = normalizePhone(opts.phone);
  Result<std::optional<json::Value>> contact = findContact(*live, *workspace, target);
  // Search failures are classified as API errors and end the command. This differs from findChat,
  // whose failures are dropped.
  if (!contact) return cli::classifyAPIError(contact.error(), &flags);
  if (!*contact) {
    // found stays false, and the message quotes the phone as the user typed it.
    view.message = fmt::format("no contact found with phone {}", opts.phone);
    return view;
  }
  view.found = true;
  view.contactID = objectID(**contact);
  view.contactName = firstNonEmpty({strField(**contact, "name"), strField(**contact, "userName")});
  if (std::optional<json::Value> chat = findChat(*live, *workspace, opts.phone, target, view.contactID)) {
    view.chatID = objectID(*chat);
    // The agent id and name come from flat fields first, then from the nested agent object.
    view.agentID = firstNonEmpty({strField(*chat, "agentId"), nestedString(*chat, "agent", "id")});
    view.agentName = firstNonEmpty({strField(*chat, "agentName"), nestedString(*chat, "agent", "name")});
  }
  // This also covers a chat that was found but has no readable id.
  if (view.chatID.empty()) view.message = "contact found but no active chat";
  return view;
}

void printFindText(std::ostream& out, const chatFindView& view) {
  if (!view.found) {
    out << view.message << '\n';
    return;
  }
  // "?" stands in when the contact has neither a name nor a userName.
  out << fmt::format("contact: {} ({})\n", cli::displayText(firstNonEmpty({view.contactName, "?"})),
                     cli::displayText(view.contactID));
  if (view.chatID.empty()) {
    out << view.message << '\n';
    return;
  }
  // The agent is shown by name, falling back to its id.
  out << fmt::format("chat:    {}   agent: {}\n", cli::displayText(view.chatID),
                     cli::displayText(firstNonEmpty({view.agentName, view.agentID})));
}

Error runChatsFind(cmdline::Command& cmd, const cli::rootFlags& flags, const findOptions& opts) {
  if (opts.phone.empty() && cmd.changedFlagCount() == 0) return cmd.printHelp();
  if (flags.dryRun) {
    cmd.out() << "would resolve a phone number to its chat and agent\n";
    return Error();
  }
  // A whitespace-only phone is rejected, but the untrimmed value is what gets searched.
  if (text::trimSpace(opts.phone).empty()) return usageFailure(cmd, "--phone is required");
  Result<chatFindView> view = resolvePhone(flags, opts);
  if (!view) return view.error();
  if (cli::jsonMode(cmd.out(), flags)) return cli::printJSONFiltered(cmd.out(), view->toJSON(), flags);
  printFindText(cmd.out(), *view);
  return Error();
}

}  // namespace

std::unique_ptr<cmdline::Command> newNovelChatsFindCmd(cli::rootFlags& flags) {
  auto cmd =
      std::make_unique<cmdline::Command>("find", "Resolve a phone number to its contact, chat, and owning agent");
  cmd->example = "  velmora-il-cli chats find --phone 5511999999999 --agent";
  cli::markReadOnly(*cmd);
  auto opts = std::make_shared<findOptions>();
  cmd->localFlags().stringVar(&opts->phone, "phone", "", "Phone number to resolve, e.g. 5511999999999 (required)");
  cmd->localFlags().stringVar(&opts->workspace, "workspace", "", "Workspace ID (default: first workspace)");
  cmd->run = [&flags, opts](cmdline::Command& self, const cmdline::Args&) { return runChatsFind(self, flags, *opts); };
  return cmd;
}

}  // namespace vl::commands::insights
