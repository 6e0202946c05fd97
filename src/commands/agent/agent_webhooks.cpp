#include "commands/agent/agent_rows.h"

namespace vl::cli {

namespace {

constexpr FlagRow kUpdateFlags[] = {
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "onCancelEvent",
     .usage = "Webhook disparado automaticamente sempre que um agendamento é cancelado."},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "onCreateEvent",
     .usage = "Webhook disparado automaticamente sempre que um agendamento é realizado."},
    {.kind = FlagKind::string, .target = FlagTarget::body,
     .key = "onFinishInteraction", .usage = "Webhook disparado automaticamente sempre que um atendimento é finalizado."},
    {.kind = FlagKind::string, .target = FlagTarget::body,
     .key = "onFirstInteraction",
     .usage = "Webhook disparado automaticamente assim que o primeiro atendimento com o cliente é iniciado."},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "onLackKnowLedge",
     .usage = "Webhook disparado quando o agente não sabe responder a uma pergunta."},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "onNewMessage",
     .usage = "Webhook disparado automaticamente sempre que uma nova mensagem chega em um chat."},
    {.kind = FlagKind::string, .target = FlagTarget::body,
     .key = "onStartInteraction",
     .usage = "Webhook disparado automaticamente sempre que um atendimento com o cliente é iniciado."},
    {.kind = FlagKind::string, .target = FlagTarget::body, .key = "onTransfer",
     .usage = "Webhook disparado quando o agente transfere o atendimento para um humano."},
};

constexpr LeafRow kGet{
    .name = "get",
    .recipe = Recipe::singleGet,
    .path = "/v2/agent/{agentId}/webhooks",
    .shortText = "Obtém os webhooks configurados em um agente",
};

constexpr LeafRow kUpdate{
    .name = "update",
    .recipe = Recipe::fieldFlags,
    .path = "/v2/agent/{agentId}/webhooks",
    .shortText = "Atualiza os webhooks de um agente",
    .flags = kUpdateFlags,
};

constexpr const LeafRow* kLeaves[] = {&kGet, &kUpdate};

}  // namespace

constexpr GroupRow agentWebhooksRow{.name = "webhooks", .leaves = kLeaves};

}  // namespace vl::cli
