// `chat <chatId>` and `interaction <id>`: a DELETE printed like a live read, on a
// command that also carries the groups acting on one chat or interaction. A first
// word that names one of those groups runs it; any other is the identifier.
#include <fmt/core.h>

#include "cli/api_errors.h"
#include "cli/client_factory.h"
#include "cli/endpoint.h"
#include "cli/errors.h"
#include "cli/output.h"
#include "cli/pagination.h"
#include "cli/root.h"
#include "commands/resources/resources.h"
#include "json/json.h"

namespace vl::commands::resources {

namespace {

using cmdline::Args;
using cmdline::Command;

struct PromotedDelete {
  std::string_view name;
  std::string_view param;  // the placeholder the first argument fills
  std::string_view path;
  std::string_view text;  // short and long description alike
  std::string_view example;
};

// Under --json the error object goes to the output first, for scripts that read only it.
Error missingIdErr(Command& cmd, const cli::rootFlags& flags, std::string_view param) {
  const std::string message = fmt::format("{} is required", param);
  const std::string usage = fmt::format("{} <{}>", cmd.commandPath(), param);
  if (flags.asJSON) {
    json::Value object = json::Value::object();
    object.set("error", json::Value::string(message));
    object.set("usage", json::Value::string(usage));
    if (Error err = cli::printJSONFiltered(cmd.out(), object, flags)) return err;
  }
  return cli::usageErr(Error::make(fmt::format("{}\nUsage: {}", message, usage)));
}

Error runPromotedDelete(Command& cmd, const cli::rootFlags& flags, const PromotedDelete& row, const Args& args) {
  Result<std::unique_ptr<client::Client>> c = cli::newClient(flags);
  if (!c) return c.error();
  const std::string id = args.empty() ? std::string() : args[0];
  if (id.empty()) return missingIdErr(cmd, flags, row.param);
  Result<std::string> path = cli::replacePathParam(row.path, row.param, id);
  if (!path) return path.error();
  const client::Params noParams;
  client::Reply reply = (*c)->DeleteWithParams(vl::Context(), *path, &noParams);
  // Not the delete classifier: --ignore-missing does not turn a 404 into success here.
  if (reply.err) return cli::classifyAPIError(reply.err, &flags);
  return cli::printReadAnswer(cmd, flags, reply.body, cli::DataProvenance{.Source = "live"}, 1);
}

std::unique_ptr<Command> newPromotedDeleteCmd(const PromotedDelete& row, std::span<const cli::GroupRow* const> mounted,
                                              cli::rootFlags& flags) {
  auto cmd = std::make_unique<Command>(fmt::format("{} <{}>", row.name, row.param), std::string(row.text));
  cmd->longText = std::string(row.text);
  cmd->example = std::string(row.example);
  cmd->annotations["il:endpoint"] = fmt::format("{}.delete", row.name);
  cmd->annotations["il:method"] = "DELETE";
  cmd->annotations["il:path"] = std::string(row.path);
  cmd->run = [&flags, &row](Command& self, const Args& args) { return runPromotedDelete(self, flags, row, args); };
  for (const cli::GroupRow* group : mounted) {
    cmd->addCommand(newEndpointGroupCmd(*group, flags, cli::kResourceTreeRules, row.name));
  }
  return cmd;
}

constexpr PromotedDelete kChat{
    .name = "chat",
    .param = "chatId",
    .path = "/v2/chat/{chatId}",
    .text = "Deletar um chat",
    .example = "  velmora-il-cli chat 550e8400-e29b-41d4-a716-446655440000",
};

constexpr PromotedDelete kInteraction{
    .name = "interaction",
    .param = "id",
    .path = "/v2/interaction/{id}",
    .text = "Deleta um atendimento da listagem",
    .example = "  velmora-il-cli interaction 550e8400-e29b-41d4-a716-446655440000",
};

}  // namespace

std::unique_ptr<Command> newChatPromotedCmd(cli::rootFlags& flags) {
  return newPromotedDeleteCmd(kChat, chatGroupRows(), flags);
}

std::unique_ptr<Command> newInteractionPromotedCmd(cli::rootFlags& flags) {
  return newPromotedDeleteCmd(kInteraction, interactionGroupRows(), flags);
}

}  // namespace vl::commands::resources
