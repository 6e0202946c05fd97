/*
 * Declares the settings sub-group of the agent rows: a get and an update on the same agent
 * settings path. The get takes no flags, because the agent in the path is its only input. Every
 * update flag targets the request body and none is marked required.
 */
#include "commands/agent/agent_rows.h"

namespace vl::commands::agent {

namespace {

// Each key is the body field its flag fills, so names such as onLackKnowLedge and prefferModel
// must stay exactly as spelled. The toggles are boolean-kind rows, maxDailyMessages is the only
// integer, and the remaining rows are strings. According to its help text,
// maxDailyMessagesLimitAction only matters when maxDailyMessages is set.
constexpr cli::FlagRow kSettingsUpdateFlags[] = {
    {.kind = cli::FlagKind::boolean,
     .target = cli::FlagTarget::body,
     .key = "enabledEmoji",
     .usage = "Define se pode usar emojis nas respostas"},
    {.kind = cli::FlagKind::boolean,
     .target = cli::FlagTarget::body,
     .key = "enabledHumanTransfer",
     .usage = "Define se o agente pode transferir para humano"},
    {.kind = cli::FlagKind::boolean,
     .target = cli::FlagTarget::body,
     .key = "enabledReminder",
     .usage = "Define se pode agendar lembretes"},
    {.kind = cli::FlagKind::boolean,
     .target = cli::FlagTarget::body,
     .key = "knowledgeByFunction",
     .usage = "É reponsável por ativar a busca inteligênte do treinamento aonde o agente consulta a base de "
              "treinamentos no momento"},
    {.kind = cli::FlagKind::boolean,
     .target = cli::FlagTarget::body,
     .key = "limitSubjects",
     .usage = "Define se pode falar de outros assuntos ou apenas relacionado à empresa ou produto"},
    {.kind = cli::FlagKind::integer,
     .target = cli::FlagTarget::body,
     .key = "maxDailyMessages",
     .usage = "É o limite de interações por atendimento aonde temos as opções (null) que representa sem limite, "
              "(20,50,100,200,500"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "maxDailyMessagesLimitAction",
     .usage = "Vai ser usado apenas quando maxDailyMessages for diferente de null"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "messageGroupingTime",
     .usage = "Modelo de LLM preferido"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "onLackKnowLedge",
     .usage = "Na falta de conhecimento o agente lança um weebhook"},
    {.kind = cli::FlagKind::string,
     .target = cli::FlagTarget::body,
     .key = "prefferModel",
     .usage = "Modelo de LLM preferido"},
    {.kind = cli::FlagKind::boolean,
     .target = cli::FlagTarget::body,
     .key = "signMessages",
     .usage = "Define se a mensagem do agente vai ser assinada ou não"},
    {.kind = cli::FlagKind::boolean,
     .target = cli::FlagTarget::body,
     .key = "splitMessages",
     .usage = "Define se a mensagem será dividida em várias, caso seja muito grande"},
    {.kind = cli::FlagKind::string, .target = cli::FlagTarget::body, .key = "timezone", .usage = "Timezone do agente"},
};

// A singleGet with no flag table, so the only thing to supply is the agent that fills {agentId}.
constexpr cli::LeafRow kSettingsGet{
    .name = "get",
    .recipe = cli::Recipe::singleGet,
    .path = "/v2/agent/{agentId}/settings",
    .shortText = "Obtém as configurações de um agente existente",
};

// Shares its path with the get leaf above. Unlike intentions create, it gives no exampleFlags.
constexpr cli::LeafRow kSettingsUpdate{
    .name = "update",
    .recipe = cli::Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/settings",
    .shortText = "Atualiza as configurações de um agente existente",
    .flags = kSettingsUpdateFlags,
};

// Both leaves are reachable only through this array; get is listed before update.
constexpr const cli::LeafRow* kSettingsLeaves[] = {&kSettingsGet, &kSettingsUpdate};

}  // namespace

// Linked to the extern declaration in agent_rows.h, like the other group rows.
constexpr cli::GroupRow agentSettingsRow{.name = "settings", .leaves = kSettingsLeaves};

}  // namespace vl::commands::agent
