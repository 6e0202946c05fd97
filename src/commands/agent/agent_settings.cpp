#include "commands/agent/agent_rows.h"

namespace vl::cli {

namespace {

constexpr FlagRow kUpdateFlags[] = {
    {.kind = FlagKind::boolean, .target = FlagTarget::body, .key = "enabledEmoji",
     .usage = "Define se pode usar emojis nas respostas"},
    {.kind = FlagKind::boolean, .target = FlagTarget::body,
     .key = "enabledHumanTransfer", .usage = "Define se o agente pode transferir para humano"},
    {.kind = FlagKind::boolean, .target = FlagTarget::body, .key = "enabledReminder",
     .usage = "Define se pode agendar lembretes"},
    {.kind = FlagKind::boolean, .target = FlagTarget::body,
     .key = "knowledgeByFunction",
     .usage = "É reponsável por ativar a busca inteligênte do treinamento aonde o agente consulta a base de treinamentos no momento"},
    {.kind = FlagKind::boolean, .target = FlagTarget::body, .key = "limitSubjects",
     .usage = "Define se pode falar de outros assuntos ou apenas relacionado à empresa ou produto"},
    {.kind = FlagKind::integer, .target = FlagTarget::body,
     .key = "maxDailyMessages",
     .usage = "É o limite de interações por atendimento aonde temos as opções (null) que representa sem limite, (20,50,100,200,500"},
    {.kind = FlagKind::string, .target = FlagTarget::body,
     .key = "maxDailyMessagesLimitAction", .usage = "Vai ser usado apenas quando maxDailyMessages for diferente de null"},
    {.kind = FlagKind::string, .target = FlagTarget::body,
     .key = "messageGroupingTime", .usage = "Modelo de LLM preferido"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "onLackKnowLedge",
     .usage = "Na falta de conhecimento o agente lança um weebhook"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "prefferModel",
     .usage = "Modelo de LLM preferido"},
    {.kind = FlagKind::boolean, .target = FlagTarget::body, .key = "signMessages",
     .usage = "Define se a mensagem do agente vai ser assinada ou não"},
    {.kind = FlagKind::boolean, .target = FlagTarget::body, .key = "splitMessages",
     .usage = "Define se a mensagem será dividida em várias, caso seja muito grande"},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "timezone",
     .usage = "Timezone do agente"},
};

constexpr LeafRow kGet{
    .name = "get",
    .recipe = Recipe::singleGet,
    .path = "/v2/agent/{agentId}/settings",
    .shortText = "Obtém as configurações de um agente existente",
};

constexpr LeafRow kUpdate{
    .name = "update",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/settings",
    .shortText = "Atualiza as configurações de um agente existente",
    .flags = kUpdateFlags,
};

constexpr const LeafRow* kLeaves[] = {&kGet, &kUpdate};

}  // namespace

constexpr GroupRow agentSettingsRow{.name = "settings", .leaves = kLeaves};

}  // namespace vl::cli
