#include "commands/agent/agent_rows.h"

namespace vl::cli {

namespace {

constexpr std::string_view kTrainingTypes[] = {"TEXT", "WEBSITE", "VIDEO", "DOCUMENT"};

constexpr FlagRow kGetFlags[] = {
    kPageFlag,
    kPageSizeFlag,
    {.kind = FlagKind::string, .target = FlagTarget::query, .key = "type",
     .usage = "Tipo do treinamento a ser filtrado", .send = SendRule::always, .required = true,
     .allowed = kTrainingTypes},
    listQueryFlag("query", "Filtro para os treinamentos"),
};

constexpr LeafRow kCreate{
    .name = "create",
    .recipe = Recipe::bodyJSON,
    .path = "/v2/agent/{agentId}/trainings",
    .shortText = "Adiciona um novo treinamento ao agente",
};

constexpr LeafRow kGet{
    .name = "get",
    .recipe = Recipe::paginatedGet,
    .path = "/v2/agent/{agentId}/trainings",
    .shortText = "Lista os treinamentos do agente",
    .exampleFlags = "--type TEXT",
    .flags = kGetFlags,
    .noErrorPathProbe = true,
};

constexpr const LeafRow* kLeaves[] = {&kCreate, &kGet};

}  // namespace

constexpr GroupRow agentTrainingsRow{.name = "trainings", .leaves = kLeaves};

}  // namespace vl::cli
