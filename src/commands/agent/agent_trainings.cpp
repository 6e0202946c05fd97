/*
 * Declares the trainings sub-group of the agent rows. The create leaf has no flag table, and the
 * get leaf lists one training type at a time with paging and a query filter.
 */
#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

// The only values accepted by the get command's type flag, through its allowed field.
constexpr std::string_view kTrainingTypes[] = {"TEXT", "WEBSITE", "VIDEO", "DOCUMENT"};

// type is required and always sent, so every listing is narrowed to one of kTrainingTypes; the
// example uses TEXT.
constexpr cli::FlagRow kTrainingsGetFlags[] = {
    cli::kPageFlag,
    cli::kPageSizeFlag,
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::query,
     .key = "type",
     .usage = "Tipo do treinamento a ser filtrado",
     .send = cli::SendRule::always,
     .required = true,
     .allowed = kTrainingTypes},
    cli::listQueryFlag("query", "Filtro para os treinamentos"),
};

// Uses the bodyJSON recipe with no flag table, unlike the fieldFlags leaves elsewhere in this
// document.
constexpr cli::LeafRow kTrainingsCreate{
    .name = "create",
    .recipe = cli::Recipe::bodyJSON,
    .path = "/v2/agent/{agentId}/trainings",
    .shortText = "Adiciona um novo treinamento ao agente",
};

constexpr cli::LeafRow kTrainingsGet{
    .name = "get",
    .recipe = cli::Recipe::paginatedGet,
    .path = "/v2/agent/{agentId}/trainings",
    .shortText = "Lista os treinamentos do agente",
    .exampleFlags = "--type TEXT",
    .flags = kTrainingsGetFlags,
    .noErrorPathProbe = true,
};

constexpr const cli::LeafRow* kTrainingsLeaves[] = {&kTrainingsCreate, &kTrainingsGet};

}  // namespace

constexpr cli::GroupRow agentTrainingsRow{.name = "trainings", .leaves = kTrainingsLeaves};

}  // namespace vl::commands::agent
