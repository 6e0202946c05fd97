#include "commands/agent/agent.h"

namespace vl::cli {

namespace {

constexpr std::string_view kTrainingTypes[] = {"TEXT", "WEBSITE", "VIDEO", "DOCUMENT"};

constexpr FlagRow kGetFlags[] = {
    {.name = "page", .kind = FlagKind::string, .target = FlagTarget::query, .key = "page",
     .usage = "Número da página", .send = SendRule::always},
    {.name = "page-size", .kind = FlagKind::integer, .target = FlagTarget::query, .key = "pageSize",
     .usage = "Tamanho da página", .send = SendRule::always},
    {.name = "type", .kind = FlagKind::string, .target = FlagTarget::query, .key = "type",
     .usage = "Tipo do treinamento a ser filtrado", .send = SendRule::always, .required = true,
     .allowed = kTrainingTypes},
    {.name = "query", .kind = FlagKind::string, .target = FlagTarget::query, .key = "query",
     .usage = "Filtro para os treinamentos", .send = SendRule::always},
};

constexpr LeafRow kCreate{
    .group = "trainings",
    .name = "create",
    .recipe = Recipe::bodyJSON,
    .method = "POST",
    .path = "/v2/agent/{agentId}/trainings",
    .args = agentIdArg,
    .shortText = "Adiciona um novo treinamento ao agente",
    .example = "  velmora-il-cli agent trainings create 550e8400-e29b-41d4-a716-446655440000",
};

constexpr LeafRow kGet{
    .group = "trainings",
    .name = "get",
    .recipe = Recipe::paginatedGet,
    .method = "GET",
    .path = "/v2/agent/{agentId}/trainings",
    .args = agentIdArg,
    .shortText = "Lista os treinamentos do agente",
    .example = "  velmora-il-cli agent trainings get 550e8400-e29b-41d4-a716-446655440000 --type TEXT",
    .flags = kGetFlags,
    .noErrorPathProbe = true,
};

constexpr const LeafRow* kLeaves[] = {&kCreate, &kGet};

}  // namespace

constexpr GroupRow agentTrainingsRow{
    .name = "trainings", .shortText = "Get and create trainings for agent", .leaves = kLeaves};

std::unique_ptr<cmdline::Command> newAgentTrainingsCmd(rootFlags& flags) {
  return newEndpointGroupCmd(packedRows<agentTrainingsRow>, flags);
}

}  // namespace vl::cli
